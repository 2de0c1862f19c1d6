// The value codec of the watch mode: between an IO's bytes in the process image and the value
// that its row shows (a check box's state, a spin box's integer, a line edit's text), and back.
//
// Values in process-image form are QVariants holding a bool (bit IO) or a QByteArray (any other
// IO); this is also what `ps_setvalue` sends. Shown values are a bool, a qint64 or a QString.
#pragma once

#include "iodata/IoDescriptionMap.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// The value widget a row gets.
enum class WidgetKind { CheckBox, LineEdit, SpinBox };

// How a number row shows its value. Hexadecimal and binary show the IO's bit pattern at its full
// width ("0x00FF", "0b00000000_11111111"), so a negative signed value shows its two's complement;
// Float reads the IO's 4 or 8 bytes as an IEEE 754 number. A row in any format but decimal is a
// line edit, also where a decimal row would be a spin box.
enum class DisplayFormat { Decimal, Hexadecimal, Binary, Float };

// What a line edit makes of a text while it is typed: refused keystroke, not yet a value, value.
enum class TextCheck { Invalid, Intermediate, Acceptable };

// Display settings of one row. The window keeps them as dynamic properties under these names.
struct RowSettings {
    int byte_length = 1;
    int bit_address = -1;
    bool big_endian = false;
    bool is_signed = false;              // property "signed"
    QString word_order;                  // "big" swaps 16-bit words; anything else leaves them
    QStringList async_call;
    QString struct_type;                 // "text"/"number" for line edits; "B", "H" or "I" for spin boxes
    QString frm;                         // spin boxes: "<" or ">" and the integer code
    QVariant last_value;                 // shown form; invalid while unset
    DisplayFormat format = DisplayFormat::Decimal;

    static RowSettings from_entry(const IoEntry &entry);
    WidgetKind kind() const;
    // A number row shown in hexadecimal, binary or float (a text row has no format).
    bool formatted() const;
    // A row is kept on a reload when length, bit, byte order and sign still match the entry.
    bool matches(const IoEntry &entry) const;
    // The spin box's range from byte length and sign.
    std::pair<qint64, qint64> range() const;
};

// Entries of a row's context menu, in menu order.
struct MenuLayout {
    bool reset_counter = false;     // "Reset counter", separator
    bool switching_cycles = false;  // one entry per counter, separator
    bool text_number = false;       // "As text", "As number", separator
    bool sign = false;              // "Signed"
    bool big_endian = false;        // "Big-endian"
    bool swap_words = false;        // "Swap word order"
    QList<DisplayFormat> formats;   // separator, then one exclusive entry per format
    std::optional<DisplayFormat> format;  // the checked one; none for a text row
    bool add_to_trend = false;      // separator, "Add to trend" (shown on every row, enabled for numbers)
};

enum class MenuChoice {
    ResetCounter, Counter, AsText, AsNumber, Signed, BigEndian, SwapWordOrder,
    FormatDecimal, FormatHexadecimal, FormatBinary, FormatFloat
};

class ValueCodec final {
public:
    // ---- showing (set_value)
    struct Shown {
        QVariant value;            // bool, qint64 or QString; invalid when the bytes cannot be shown
        bool text_failed = false;  // a text row switched to "number": show `warning`
        QString warning;
    };
    // Decodes a value in process-image form for the row and records it as the row's last value.
    // A text row shows its text without the trailing NUL padding. Bytes that are no valid UTF-8
    // switch a text row to "number" for good.
    static Shown show(RowSettings &row, const QVariant &image_value, const QString &io_name);

    // The text the row shows for a value in process-image form, leaving the row as it is: "1" or
    // "0" for a bit; empty when the bytes cannot be shown.
    static QString shown_text(const RowSettings &row, const QVariant &image_value);
    // The value as a number, as a trend plots it: 1 or 0 for a bit, the integer, or the IEEE
    // number in float format; nothing for text and for bytes that cannot be shown.
    static std::optional<double> numeric_value(const RowSettings &row, const QVariant &image_value);
    // The value as a number for a spreadsheet, whatever format the row shows: "1" or "0" for a
    // bit, the exact integer in decimal (under the row's byte order, sign and word order), a
    // float row's shortest text that reads back to the same number; empty for a text row and
    // for bytes that cannot be shown.
    static QString number_text(const RowSettings &row, const QVariant &image_value);

    // ---- reading back (get_value)
    // The widget's value and the row's last value (the widget's value while none is recorded),
    // both in process-image form. A text row's UTF-8 is padded with NUL bytes to the IO's
    // length. A decimal number row whose text is no integer that fits falls back to the text's
    // UTF-8 bytes and says so in `log`. A formatted row's text that means no bytes of the IO
    // gives an invalid current value, which is never written, and says so in `log`.
    static std::pair<QVariant, QVariant> read_back(const RowSettings &row, const QVariant &widget_value,
                                                   QString *log = nullptr);
    // Most bytes of UTF-8 a user may type into the row: its byte length for a text row, 0 (no
    // limit) otherwise.
    static int text_limit(const RowSettings &row);
    // Whether the widget's value differs from the row's last value: check boxes by state, spin
    // boxes by the integer part, line edits by text; formatted rows by the bytes the texts mean
    // ("0x10" and "0x0010" are the same), a text that means none always differs.
    static bool differs(const RowSettings &row, const QVariant &widget_value);

    // ---- context menu
    static MenuLayout menu(const RowSettings &row);
    // Applies a choice to the settings (the caller then shows the value read before again). A
    // format switches a text row to number; "As text" leaves the format for decimal; a format the
    // row cannot have is ignored.
    static void apply(RowSettings &row, MenuChoice choice, bool checked);
    // Texts of the counter entries for a `ps_switching_cycles` answer; a failed call gives
    // "Cannot display".
    static QStringList switching_cycle_texts(const QVariant &answer, bool failed);

    // ---- display formats
    // Float needs an IO of exactly 4 or 8 bytes; bits have no format.
    static bool format_allowed(const RowSettings &row, DisplayFormat format);
    static MenuChoice format_choice(DisplayFormat format);
    static std::optional<DisplayFormat> chosen_format(MenuChoice choice);
    // The key under which a row's format is remembered: "hex", "bin" or "float"; empty for a
    // decimal or text row, which need no entry.
    static QString format_key(const RowSettings &row);
    // Gives the row a remembered format when the key names one the row can have.
    static void restore_format(RowSettings &row, const QString &key);
    // A formatted row's text for its bytes (word order already undone), empty when they do not
    // have the IO's length for float. Float shows the shortest text that reads back to the same
    // number; every NaN shows as "nan", infinities as "inf" and "-inf".
    static QString format_text(const RowSettings &row, const QByteArray &bytes);
    // The bytes a formatted row's text means (before the word order is applied), or nothing
    // when the text is no value of the format or does not fit the IO. Hexadecimal and binary
    // take the digits with or without their "0x"/"0b" prefix, with "_" or blanks between them,
    // and leading zeros beyond the width; float takes a C-locale number ("." as decimal point),
    // "nan", "inf" and "-inf".
    static std::optional<QByteArray> parse_text(const RowSettings &row, const QString &text);
    // For the line edit's validator: text rows within their length, formatted rows within their
    // format and width; any text for a decimal number row (refused when read back).
    static TextCheck check_text(const RowSettings &row, const QString &text);

    // ---- building blocks
    // Reverses the order of 16-bit words, keeping the bytes inside each word: A B C D -> C D A B.
    // Lengths up to 2 and odd lengths come back unchanged, so the swap is always its own inverse.
    static QByteArray swap_word_order(const QByteArray &bytes);
    // Spin-box range for n bytes (1 to 4): unsigned 0..256^n-1, signed -256^n/2..256^n/2-1.
    static std::pair<qint64, qint64> int_range(int byte_length, bool is_signed);
    // "B" for 1 byte, "H" for 2, "I" for any other length.
    static QChar int_code(int byte_length);
    static QString make_frm(bool big_endian, bool is_signed, int byte_length);
    // Integers by frm ("<"/">" and B/H/I/b/h/i); the byte count is that of the bytes given
    // (1 to 8) or the length asked for, so 3-byte IOs work as well.
    static std::optional<qint64> decode_int(const QByteArray &bytes, const QString &frm);
    static std::optional<QByteArray> encode_int(qint64 value, const QString &frm, int length);
    // A text without the NUL characters that pad it to its IO's length.
    static QString without_padding(QString text);
    // The bytes padded with NUL bytes to `length`; longer ones come back as they are.
    static QByteArray padded(QByteArray bytes, int length);
    // Strict UTF-8 (no overlong forms, no surrogates); NUL bytes are kept.
    static bool decode_utf8(const QByteArray &bytes, QString &out);
    // The bytes as a byte-string literal, non-printable bytes as \xhh: b'AB\x00'.
    static QString bytes_literal(const QByteArray &bytes);
};
