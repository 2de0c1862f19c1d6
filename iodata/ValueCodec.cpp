/*
 * Converts between the raw values of I/O rows (a bool for a single bit, a byte array otherwise)
 * and the values their widgets show, and back again. RowSettings holds each row's layout and
 * display choices; show decodes an image value for a check box, spin box or line edit and records
 * it as last_value, and read_back and differs use that record, so show should run before them.
 * Before any show, read_back compares against the widget itself and differs reports no change. The
 * context menu is built by menu and its choices applied by apply, which also keeps the integer
 * code frm current. Hexadecimal, binary and float texts pass through format_text, parse_text and
 * check_text.
 */
#include "iodata/ValueCodec.h"

#include "connection/BigInteger.h"
#include "connection/PickleValue.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ValueCodec", text);
}

// A frm is '>' or '<' followed by an integer code letter, as make_frm builds it; only the '>'
// marks big-endian.
bool is_big(const QString &frm)
{
    return frm.startsWith(QLatin1Char('>'));
}

// A lowercase code letter means signed, e.g. "<h" is signed and "<H" unsigned; a frm of one
// character or none counts as unsigned.
bool is_signed_code(const QString &frm)
{
    return frm.size() > 1 && frm.back().isLower();
}

// The value goes through double, so a QVariant that is not a number gives 0, as do NaN and
// infinities; 2.7 gives 2 and -2.7 gives -2.
qint64 to_integer(const QVariant &v)
{
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return 0;
    // 9.2e18 lies just under 2^63 (about 9.22e18), so the cast below never leaves the qint64
    // range.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(d));
}

// The bytes most significant first, whatever the row's byte order.
QByteArray most_significant_first(const QByteArray &bytes, bool big_endian)
{
    // For example little-endian bytes 34 12 come back as 12 34.
    if (big_endian)
        return bytes;
    QByteArray out(bytes);
    std::reverse(out.begin(), out.end());
    return out;
}

// With no format given, std::to_chars writes the shortest text that reads back to the same value,
// so 0.1f becomes "0.1"; infinities come out as "inf" and "-inf".
template <typename F>
QString float_text(F value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");  // sign and payload of a NaN mean nothing to a reader
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;  // shortest exact
    return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
}

// Requires the whole text to be one number: trailing characters, including spaces, make ptr stop
// short of end and fail. The general format also reads "inf" and "nan".
template <typename F>
std::optional<F> parse_float(QByteArray text)
{
    // A leading "+-" keeps its plus so that the text still fails rather than being read as
    // negative.
    if (text.startsWith('+') && !text.startsWith("+-"))
        text.remove(0, 1);  // the parser below takes no plus sign
    F value{};
    const char *end = text.constData() + text.size();
    const auto [ptr, error] = std::from_chars(text.constData(), end, value, std::chars_format::general);
    if (text.isEmpty() || error != std::errc() || ptr != end)
        return std::nullopt;  // beyond the type's range, or not a number at all
    return value;
}

// Digits of a hexadecimal (4 bits a digit) or binary (1 bit) text, prefix and separators
// removed; nothing when another character occurs.
std::optional<QString> pattern_digits(QString text, int bits_per_digit)
{
    // The prefix is taken off in either case, so "0XFF" and "0xff" both give "ff". A text of only
    // a prefix gives an empty string, not nothing; pattern_bytes refuses it and check_text treats
    // it as unfinished.
    text = text.trimmed();
    const QLatin1String prefix(bits_per_digit == 4 ? "0x" : "0b");
    if (text.startsWith(prefix, Qt::CaseInsensitive))
        text.remove(0, 2);
    QString digits;
    for (const QChar c : text) {
        if (c == QLatin1Char('_') || c == QLatin1Char(' '))
            continue;
        // Only ASCII hexadecimal digits count; any character from 128 up is refused whatever
        // std::isxdigit says.
        const bool ok = bits_per_digit == 4 ? std::isxdigit(static_cast<unsigned char>(c.toLatin1())) && c.unicode() < 128
                                            : c == QLatin1Char('0') || c == QLatin1Char('1');
        if (!ok)
            return std::nullopt;
        digits += c;
    }
    return digits;
}

// For example "00a" gives 1 and "000" gives 0.
int significant_digits(const QString &digits)
{
    int first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.size() - first;
}

// The digits as `length` bytes, most significant first; nothing when they do not fit.
std::optional<QByteArray> pattern_bytes(const QString &digits, int bits_per_digit, int length)
{
    // The fit test counts whole digits: for a 1-byte row "0x1FF" has 3 significant digits, 12 bits
    // over 8, and is refused, while "0x00FF" passes because leading zeros do not count.
    if (digits.isEmpty() || significant_digits(digits) * bits_per_digit > 8 * length)
        return std::nullopt;
    QByteArray out(length, '\0');
    int bit = 0;  // from the least significant end
    // Both 4 and 1 divide 8, so a digit never straddles two bytes. Trace of "1AB" into 2 bytes: B
    // at bit 0 and A at bit 4 fill byte 1 with AB, 1 at bit 8 fills byte 0, giving 01 AB.
    for (int i = digits.size() - 1; i >= 0 && bit < 8 * length; --i, bit += bits_per_digit) {
        // Base 16 also reads the binary digits 0 and 1 correctly.
        const int digit = QString(digits.at(i)).toInt(nullptr, 16);
        char &byte = out.data()[length - 1 - bit / 8];
        byte = static_cast<char>(static_cast<unsigned char>(byte) | (digit << (bit % 8)));
    }
    return out;
}

// Only 4-byte and 8-byte rows can hold an IEEE single or double.
bool float_length(int length)
{
    return length == 4 || length == 8;
}

}  // namespace

// ---- RowSettings

RowSettings RowSettings::from_entry(const IoEntry &entry)
{
    // Line edit rows start as text; spin box rows get an integer code from their length, e.g. 2
    // bytes, big-endian and signed give ">h". Check box rows keep struct_type and frm as they
    // were.
    RowSettings row;
    row.byte_length = entry.byte_length;
    row.bit_address = entry.bit_address;
    row.big_endian = entry.big_endian();
    row.is_signed = entry.is_signed;
    row.word_order = entry.word_order;
    row.async_call = entry.async_calls;
    switch (row.kind()) {
    case WidgetKind::CheckBox:
        break;
    case WidgetKind::LineEdit:
        row.struct_type = QStringLiteral("text");
        break;
    case WidgetKind::SpinBox:
        row.struct_type = ValueCodec::int_code(row.byte_length);
        row.frm = ValueCodec::make_frm(row.big_endian, row.is_signed, row.byte_length);
        break;
    }
    return row;
}

WidgetKind RowSettings::kind() const
{
    // A non-negative bit address means the row is a single bit.
    if (bit_address >= 0)
        return WidgetKind::CheckBox;
    // A spin box holds integers only: a pattern or a float goes into a line edit.
    return byte_length > 4 || format != DisplayFormat::Decimal ? WidgetKind::LineEdit : WidgetKind::SpinBox;
}

bool RowSettings::formatted() const
{
    // True only for hexadecimal, binary or float on a byte row that is not shown as text.
    return format != DisplayFormat::Decimal && bit_address < 0 && struct_type != QLatin1String("text");
}

bool RowSettings::matches(const IoEntry &entry) const
{
    // Compares four layout fields only; word order, async calls and the display choices are not
    // part of the match.
    return byte_length == entry.byte_length && bit_address == entry.bit_address && big_endian == entry.big_endian()
           && is_signed == entry.is_signed;
}

std::pair<qint64, qint64> RowSettings::range() const
{
    return ValueCodec::int_range(byte_length, is_signed);
}

// ---- showing and reading back

ValueCodec::Shown ValueCodec::show(RowSettings &row, const QVariant &image_value, const QString &io_name)
{
    // Check boxes take only bool image values and other rows only byte arrays; any other type
    // leaves value invalid and last_value unchanged.
    Shown shown;
    if (row.kind() == WidgetKind::CheckBox) {
        if (image_value.userType() == QMetaType::Bool)
            shown.value = image_value.toBool();
    } else if (image_value.userType() == QMetaType::QByteArray) {
        QByteArray bytes = image_value.toByteArray();
        // Undoing the word swap first lets every decoder below see plain byte order; read_back
        // swaps again at its end.
        if (row.word_order == QLatin1String("big"))
            bytes = swap_word_order(bytes);
        if (row.kind() == WidgetKind::SpinBox) {
            if (const auto n = decode_int(bytes, row.frm))
                shown.value = *n;
        } else {
            QString text;
            if (row.struct_type == QLatin1String("text")) {
                if (decode_utf8(bytes, text)) {
                    shown.value = without_padding(text);
                } else {
                    // The row itself changes to number, so this call goes on below to show the
                    // bytes as a number and later calls no longer try text.
                    row.struct_type = QStringLiteral("number");
                    shown.text_failed = true;
                    shown.warning = tr("Cannot convert bytes %1 to text for I/O '%2'. Switch to number format instead.")
                                        .arg(bytes_literal(bytes), io_name);
                }
            }
            if (row.formatted()) {
                const QString formatted = format_text(row, bytes);
                // An empty result, as float gives on a length other than 4 or 8, leaves the value
                // unshown.
                if (!formatted.isEmpty())
                    shown.value = formatted;
            } else if (row.struct_type != QLatin1String("text")) {
                shown.value = bigint::to_decimal(bigint::from_bytes(bytes, row.big_endian, row.is_signed));
            }
        }
    }
    // Kept so that read_back and differs compare against what the widget was given.
    if (shown.value.isValid())
        row.last_value = shown.value;
    return shown;
}

QString ValueCodec::shown_text(const RowSettings &row, const QVariant &image_value)
{
    // Works on a copy so that a failed text decode does not switch the caller's row to number; an
    // unshown value gives an empty string.
    RowSettings copy = row;
    const QVariant shown = show(copy, image_value, QString()).value;
    if (shown.userType() == QMetaType::Bool)
        return shown.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return shown.toString();
}

QString ValueCodec::number_text(const RowSettings &row, const QVariant &image_value)
{
    // Text rows have no number to give.
    if (row.kind() != WidgetKind::CheckBox && row.struct_type == QLatin1String("text"))
        return {};
    if (row.format == DisplayFormat::Float || row.format == DisplayFormat::Decimal)
        return shown_text(row, image_value);
    // Hexadecimal and binary rows are shown in decimal instead, so a 1-byte unsigned 0xFF gives
    // "255". Rows of up to 4 bytes then decode through frm, which apply keeps current for them.
    RowSettings decimal = row;
    decimal.format = DisplayFormat::Decimal;
    return shown_text(decimal, image_value);
}

std::optional<double> ValueCodec::numeric_value(const RowSettings &row, const QVariant &image_value)
{
    if (row.kind() == WidgetKind::CheckBox) {
        if (image_value.userType() != QMetaType::Bool)
            return std::nullopt;
        return image_value.toBool() ? 1.0 : 0.0;
    }
    if (image_value.userType() != QMetaType::QByteArray)
        return std::nullopt;
    QByteArray bytes = image_value.toByteArray();
    if (row.word_order == QLatin1String("big"))
        bytes = swap_word_order(bytes);
    const int n = bytes.size();
    if (row.format == DisplayFormat::Float && (n == 4 || n == 8)) {
        quint64 u = 0;
        // Builds the value most significant byte first, picking bytes by endianness; big-endian 3F
        // 80 00 00 gives 1.0f through the memcpy below.
        for (int i = 0; i < n; ++i)
            u = (u << 8) | static_cast<unsigned char>(bytes[row.big_endian ? i : n - 1 - i]);
        if (n == 4) {
            const auto bits = static_cast<quint32>(u);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return static_cast<double>(f);
        }
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    if (row.kind() == WidgetKind::SpinBox) {
        if (const auto v = decode_int(bytes, row.frm))
            return static_cast<double>(*v);
        return std::nullopt;
    }
    if (row.struct_type == QLatin1String("text"))
        return std::nullopt;
    bool ok = false;
    // Longer rows go through the big integer's decimal text, then to double.
    const double d = bigint::to_decimal(bigint::from_bytes(bytes, row.big_endian, row.is_signed)).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::pair<QVariant, QVariant> ValueCodec::read_back(const RowSettings &row, const QVariant &widget_value, QString *log)
{
    // Before any show, the widget value stands in for the last shown one, so both halves of the
    // pair start equal.
    const QVariant last_shown = row.last_value.isValid() ? row.last_value : widget_value;
    // Returns the widget's value and the last shown value, both encoded the same way, so the
    // caller can compare them or write the first.
    switch (row.kind()) {
    case WidgetKind::CheckBox:
        return {widget_value.toBool(), last_shown.toBool()};
    case WidgetKind::SpinBox: {
        const std::pair<qint64, qint64> range = row.range();
        auto encode = [&](const QVariant &v) -> QVariant {
            // Out-of-range input is clamped first, e.g. 300 on a 1-byte unsigned row becomes 255
            // and encodes as FF.
            const qint64 n = std::clamp(to_integer(v), range.first, range.second);
            // After the clamp encode_int fails only for a length outside 1 to 8, which gives an
            // empty array.
            QByteArray bytes = encode_int(n, row.frm, row.byte_length).value_or(QByteArray());
            return row.word_order == QLatin1String("big") ? swap_word_order(bytes) : bytes;
        };
        return {encode(widget_value), encode(last_shown)};
    }
    case WidgetKind::LineEdit:
        break;
    }
    const QString current = widget_value.toString();
    const QString last = last_shown.toString();
    if (row.formatted()) {
        auto encode = [&](const QString &text) -> QVariant {
            // A text that does not parse gives an invalid QVariant; only a failure of the current
            // text is logged.
            const std::optional<QByteArray> bytes = parse_text(row, text);
            if (!bytes)
                return {};
            return row.word_order == QLatin1String("big") ? swap_word_order(*bytes) : *bytes;
        };
        std::pair<QVariant, QVariant> pair{encode(current), encode(last)};
        if (!pair.first.isValid() && log)
            *log = QStringLiteral("Could not convert '%1' to bytes").arg(current);
        return pair;
    }
    QByteArray a, b;
    bool done = false;
    if (row.struct_type == QLatin1String("number")) {
        auto encode = [&](const QString &text) -> std::optional<QByteArray> {
            const auto n = bigint::from_decimal(QStringView(text).trimmed());
            return n ? bigint::to_bytes(*n, row.byte_length, row.big_endian, row.is_signed) : std::nullopt;
        };
        const auto ea = encode(current), eb = encode(last);
        // Both texts must read as decimal integers and fit; otherwise the row falls back to the
        // UTF-8 bytes of its texts below, unpadded.
        if (ea && eb) {
            a = *ea;
            b = *eb;
            done = true;
        } else if (log) {
            *log = QStringLiteral("Could not convert '%1' to bytes").arg(current);
        }
    }
    if (!done) {
        a = current.toUtf8();
        b = last.toUtf8();
        // Text is padded with NUL up to the row length but never cut, so a longer text stays
        // longer.
        if (row.struct_type == QLatin1String("text")) {
            a = padded(a, row.byte_length);
            b = padded(b, row.byte_length);
        }
    }
    // Swapping words is its own inverse, so this undoes the swap show made.
    if (row.word_order == QLatin1String("big")) {
        a = swap_word_order(a);
        b = swap_word_order(b);
    }
    return {a, b};
}

int ValueCodec::text_limit(const RowSettings &row)
{
    // Zero means no limit; only text rows in a line edit have one.
    return row.kind() == WidgetKind::LineEdit && row.struct_type == QLatin1String("text") ? row.byte_length : 0;
}

QString ValueCodec::without_padding(QString text)
{
    int end = text.size();
    // Only trailing NULs go, e.g. "ab\0\0" gives "ab"; a NUL inside the text stays.
    while (end > 0 && text.at(end - 1) == QChar(0))
        --end;
    text.truncate(end);
    return text;
}

QByteArray ValueCodec::padded(QByteArray bytes, int length)
{
    // Shorter arrays grow with NUL bytes; longer ones are returned as they are.
    if (bytes.size() < length)
        bytes.append(length - bytes.size(), '\0');
    return bytes;
}

bool ValueCodec::differs(const RowSettings &row, const QVariant &widget_value)
{
    // Nothing has been shown yet, so there is nothing to differ from.
    if (!row.last_value.isValid())
        return false;
    switch (row.kind()) {
    case WidgetKind::CheckBox:
        return widget_value.toBool() != row.last_value.toBool();
    case WidgetKind::SpinBox:
        return to_integer(widget_value) != row.last_value.toLongLong();
    case WidgetKind::LineEdit:
        break;
    }
    const QString current = widget_value.toString();
    const QString last = row.last_value.toString();
    // Formatted texts compare by their bytes, so "0xff", "0xFF" and "0x00FF" count as equal; when
    // either text fails to parse, the raw texts are compared.
    if (row.formatted()) {
        const auto a = parse_text(row, current), b = parse_text(row, last);
        if (a && b)
            return *a != *b;
    }
    return current != last;
}

// ---- context menu

MenuLayout ValueCodec::menu(const RowSettings &row)
{
    MenuLayout m;
    m.reset_counter = row.async_call.contains(QStringLiteral("di_reset"));
    m.switching_cycles = row.async_call.contains(QStringLiteral("ro_get_switching_cycles"));
    m.text_number = row.byte_length > 4 && row.bit_address < 0;
    // Sign and byte order are offered only when the bit address is exactly -1.
    m.sign = row.bit_address == -1;
    m.big_endian = row.bit_address == -1;
    m.swap_words = row.byte_length > 2 && row.bit_address < 0;
    for (DisplayFormat f : {DisplayFormat::Decimal, DisplayFormat::Hexadecimal, DisplayFormat::Binary, DisplayFormat::Float})
        if (format_allowed(row, f))
            m.formats << f;
    // Probes with a zero value shaped like the row's data: trending is offered only when such a
    // row yields a number, which text rows do not.
    const QVariant zero = row.kind() == WidgetKind::CheckBox ? QVariant(false) : QVariant(QByteArray(row.byte_length, '\0'));
    m.add_to_trend = numeric_value(row, zero).has_value();
    // Text rows, and rows with no allowed format, leave the menu's format at its default.
    if (!m.formats.isEmpty() && row.struct_type != QLatin1String("text"))
        m.format = row.format;
    return m;
}


void ValueCodec::apply(RowSettings &row, MenuChoice choice, bool checked)
{
    switch (choice) {
    case MenuChoice::Signed: row.is_signed = checked; break;
    case MenuChoice::BigEndian: row.big_endian = checked; break;
    case MenuChoice::SwapWordOrder: row.word_order = checked ? QStringLiteral("big") : QStringLiteral("little"); break;
    // Formats apply only to number rows, so text resets the row to decimal.
    case MenuChoice::AsText:
        row.struct_type = QStringLiteral("text");
        row.format = DisplayFormat::Decimal;
        break;
    case MenuChoice::AsNumber: row.struct_type = QStringLiteral("number"); break;
    case MenuChoice::FormatDecimal:
    case MenuChoice::FormatHexadecimal:
    case MenuChoice::FormatBinary:
    case MenuChoice::FormatFloat: {
        // Safe to dereference: the four cases above are exactly those chosen_format maps.
        const DisplayFormat format = *chosen_format(choice);
        // A refused format, such as float on a 2-byte row, leaves the row as it was.
        if (!format_allowed(row, format))
            break;
        row.format = format;
        // Picking a format turns a text row into a number row.
        if (row.struct_type == QLatin1String("text"))
            row.struct_type = QStringLiteral("number");
        break;
    }
    case MenuChoice::ResetCounter:
    // Counter choices change no setting here.
    case MenuChoice::Counter: break;
    }
    // Rows of up to 4 bytes keep their integer code in any format, for the day they are decimal again.
    if (row.bit_address < 0 && row.byte_length <= 4)
        row.frm = make_frm(row.big_endian, row.is_signed, row.byte_length);
}

// ---- display formats

bool ValueCodec::format_allowed(const RowSettings &row, DisplayFormat format)
{
    // Bit rows take no format; hexadecimal, binary and decimal suit any byte row, float only 4 or
    // 8 bytes.
    if (row.bit_address >= 0)
        return false;
    return format != DisplayFormat::Float || float_length(row.byte_length);
}

MenuChoice ValueCodec::format_choice(DisplayFormat format)
{
    switch (format) {
    // Decimal reaches the return after the switch.
    case DisplayFormat::Decimal: break;
    case DisplayFormat::Hexadecimal: return MenuChoice::FormatHexadecimal;
    case DisplayFormat::Binary: return MenuChoice::FormatBinary;
    case DisplayFormat::Float: return MenuChoice::FormatFloat;
    }
    return MenuChoice::FormatDecimal;
}

std::optional<DisplayFormat> ValueCodec::chosen_format(MenuChoice choice)
{
    switch (choice) {
    case MenuChoice::FormatDecimal: return DisplayFormat::Decimal;
    case MenuChoice::FormatHexadecimal: return DisplayFormat::Hexadecimal;
    case MenuChoice::FormatBinary: return DisplayFormat::Binary;
    case MenuChoice::FormatFloat: return DisplayFormat::Float;
    // Choices other than the four formats have no display format.
    default: return std::nullopt;
    }
}

QString ValueCodec::format_key(const RowSettings &row)
{
    // The key stored for a row; empty for decimal, text and bit rows, so restore_format leaves
    // such rows alone.
    if (!row.formatted())
        return {};
    switch (row.format) {
    case DisplayFormat::Decimal: break;
    case DisplayFormat::Hexadecimal: return QStringLiteral("hex");
    case DisplayFormat::Binary: return QStringLiteral("bin");
    case DisplayFormat::Float: return QStringLiteral("float");
    }
    return {};
}

void ValueCodec::restore_format(RowSettings &row, const QString &key)
{
    // An unknown or empty key gives no format and changes nothing.
    const std::optional<DisplayFormat> format = key == QLatin1String("hex")     ? DisplayFormat::Hexadecimal
                                                : key == QLatin1String("bin")   ? DisplayFormat::Binary
                                                : key == QLatin1String("float") ? DisplayFormat::Float
                                                                                : std::optional<DisplayFormat>();
    if (format && format_allowed(row, *format))
        apply(row, format_choice(*format), true);
}

QString ValueCodec::format_text(const RowSettings &row, const QByteArray &bytes)
{
    const QByteArray msb = most_significant_first(bytes, row.big_endian);
    switch (row.format) {
    case DisplayFormat::Decimal: break;
    case DisplayFormat::Hexadecimal:
        // Little-endian bytes 34 12 give "0x1234".
        return QStringLiteral("0x") + QString::fromLatin1(msb.toHex().toUpper());
    case DisplayFormat::Binary: {
        QString text = QStringLiteral("0b");
        for (int i = 0; i < msb.size(); ++i) {
            if (i)
                text += QLatin1Char('_');  // one group a byte
            // The same bytes give "0b00010010_00110100".
            text += QStringLiteral("%1").arg(static_cast<unsigned char>(msb[i]), 8, 2, QLatin1Char('0'));
        }
        return text;
    }
    case DisplayFormat::Float: {
        if (!float_length(msb.size()))
            return {};
        quint64 u = 0;
        for (const char c : msb)
            u = (u << 8) | static_cast<unsigned char>(c);
        if (msb.size() == 4) {
            const auto bits = static_cast<quint32>(u);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return float_text(f);
        }
        double d;
        std::memcpy(&d, &u, sizeof d);
        return float_text(d);
    }
    }
    return {};
}

std::optional<QByteArray> ValueCodec::parse_text(const RowSettings &row, const QString &text)
{
    // Builds the bytes most significant first, then puts them in the row's byte order.
    const int n = row.byte_length;
    std::optional<QByteArray> msb;
    switch (row.format) {
    // Decimal texts are not read here, so formatted callers never reach this.
    case DisplayFormat::Decimal: return std::nullopt;
    case DisplayFormat::Hexadecimal:
    case DisplayFormat::Binary: {
        const int bits = row.format == DisplayFormat::Hexadecimal ? 4 : 1;
        if (const std::optional<QString> digits = pattern_digits(text, bits))
            msb = pattern_bytes(*digits, bits, n);
        break;
    }
    case DisplayFormat::Float: {
        const QString trimmed = text.trimmed();
        // The length cap and the ASCII check below bound the text before toLatin1, which cannot
        // then lose characters.
        if (!float_length(n) || trimmed.size() > 64)
            return std::nullopt;
        for (const QChar c : trimmed)
            if (c.unicode() >= 128)
                return std::nullopt;
        const QByteArray latin = trimmed.toLatin1();
        quint64 u = 0;
        if (n == 4) {
            const std::optional<float> f = parse_float<float>(latin);
            if (!f)
                return std::nullopt;
            quint32 bits;
            std::memcpy(&bits, &*f, sizeof bits);
            u = bits;
        } else {
            const std::optional<double> d = parse_float<double>(latin);
            if (!d)
                return std::nullopt;
            std::memcpy(&u, &*d, sizeof u);
        }
        // Writes the float's bits least significant byte last: "1" on a 4-byte row gives 3F 80 00
        // 00.
        msb = QByteArray(n, '\0');
        for (int i = n - 1; i >= 0; --i, u >>= 8)
            (*msb)[i] = static_cast<char>(u & 0xff);
        break;
    }
    }
    if (!msb)
        return std::nullopt;
    return most_significant_first(*msb, row.big_endian);  // reversing is its own inverse
}

TextCheck ValueCodec::check_text(const RowSettings &row, const QString &text)
{
    // Text rows measure UTF-8 bytes, so "é" counts 2 toward the limit.
    if (const int limit = text_limit(row))
        return text.toUtf8().size() > limit ? TextCheck::Invalid : TextCheck::Acceptable;
    // Unformatted number rows are never refused here.
    if (!row.formatted() || parse_text(row, text))
        return TextCheck::Acceptable;
    if (row.format == DisplayFormat::Float) {
        // On the way to a number, "nan" or "inf": the write refuses what it ends as.
        static const QString ALLOWED = QStringLiteral("0123456789+-.eEnNaAiIfFtTyY ");
        for (const QChar c : text)
            if (!ALLOWED.contains(c))
                return TextCheck::Invalid;
        return TextCheck::Intermediate;
    }
    // Reaching here, a hex or binary text failed to parse; if its digits are valid and fit, they
    // can only be empty.
    const int bits = row.format == DisplayFormat::Hexadecimal ? 4 : 1;
    const std::optional<QString> digits = pattern_digits(text, bits);
    if (!digits || significant_digits(*digits) * bits > 8 * row.byte_length)
        return TextCheck::Invalid;  // a foreign character, or more than the IO holds
    return TextCheck::Intermediate;  // no digit yet
}

QStringList ValueCodec::switching_cycle_texts(const QVariant &answer, bool failed)
{
    // A failure gives one line with the translated notice as its value.
    QVariantList values;
    if (failed)
        values << tr("Cannot display");
    else if (answer.userType() == QMetaType::QVariantList)
        values = answer.toList();
    else
        values << answer;
    QStringList texts;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        const QString value = v.userType() == QMetaType::Bool ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                                                              : v.toString();
        // A single value gets no relay suffix; a list of two gives "Relay 1" and "Relay 2".
        const QString relay = values.size() == 1 ? QString() : tr(" Relay %1").arg(i + 1);
        texts << tr("Switching cycles%1: %2").arg(relay, value);
    }
    return texts;
}

// ---- building blocks

QByteArray ValueCodec::swap_word_order(const QByteArray &bytes)
{
    // Reverses the order of the 2-byte words while keeping each word's bytes: 01 02 03 04 becomes
    // 03 04 01 02. Lengths up to 2 and odd lengths come back unchanged. Applying it twice restores
    // the input.
    const int n = bytes.size();
    if (n <= 2 || n % 2)
        return bytes;
    QByteArray out(n, '\0');
    for (int w = 0; w < n / 2; ++w) {
        out[2 * w] = bytes[n - 2 * w - 2];
        out[2 * w + 1] = bytes[n - 2 * w - 1];
    }
    return out;
}

std::pair<qint64, qint64> ValueCodec::int_range(int byte_length, bool is_signed)
{
    // Lengths outside 1 to 8 are clamped, so 0 is treated as 1 and 12 as 8.
    const int n = std::clamp(byte_length, 1, 8);
    // An unsigned 8-byte row is capped at the qint64 maximum, the most the return type holds.
    if (n == 8)
        return is_signed ? std::pair{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}
                         : std::pair{qint64(0), std::numeric_limits<qint64>::max()};
    const qint64 span = qint64(1) << (8 * n);
    // 2 bytes give -32768 to 32767 signed and 0 to 65535 unsigned.
    return is_signed ? std::pair{-span / 2, span / 2 - 1} : std::pair{qint64(0), span - 1};
}

QChar ValueCodec::int_code(int byte_length)
{
    // Every length other than 1 and 2 gets 'I'; decode_int and encode_int read only the letter's
    // case and the '>' prefix, taking the width from the data or length.
    return byte_length == 1 ? QLatin1Char('B') : byte_length == 2 ? QLatin1Char('H') : QLatin1Char('I');
}

QString ValueCodec::make_frm(bool big_endian, bool is_signed, int byte_length)
{
    const QChar code = int_code(byte_length);
    return QString(big_endian ? QLatin1Char('>') : QLatin1Char('<')) + (is_signed ? code.toLower() : code);
}

std::optional<qint64> ValueCodec::decode_int(const QByteArray &bytes, const QString &frm)
{
    const int n = bytes.size();
    if (n < 1 || n > 8)
        return std::nullopt;
    quint64 u = 0;
    // Assembles most significant byte first whichever order the bytes are stored in.
    for (int i = 0; i < n; ++i) {
        const int at = is_big(frm) ? i : n - 1 - i;
        u = (u << 8) | static_cast<unsigned char>(bytes[at]);
    }
    // Sign extension: one byte FF under "<b" sets bit 7, the OR fills the upper bits, and the
    // result is -1. Eight signed bytes need no extension.
    if (is_signed_code(frm) && n < 8 && (u >> (8 * n - 1)) & 1)
        u |= ~quint64(0) << (8 * n);
    if (!is_signed_code(frm) && n == 8 && (u >> 63))
        return std::nullopt;  // beyond what a spin box can hold
    return static_cast<qint64>(u);
}

std::optional<QByteArray> ValueCodec::encode_int(qint64 value, const QString &frm, int length)
{
    if (length < 1 || length > 8)
        return std::nullopt;
    // Signedness comes from frm and the width from length, so "<H" with length 2 takes 0 to 65535.
    const auto [low, high] = int_range(length, is_signed_code(frm));
    if (value < low || value > high)
        return std::nullopt;
    QByteArray out(length, '\0');
    auto u = static_cast<quint64>(value);
    // 258 as ">H" gives 01 02 and as "<H" gives 02 01; negative values come out in two's
    // complement through the unsigned cast.
    for (int i = 0; i < length; ++i, u >>= 8)
        out[is_big(frm) ? length - 1 - i : i] = static_cast<char>(u & 0xff);
    return out;
}

bool ValueCodec::decode_utf8(const QByteArray &bytes, QString &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    // Validates strictly before decoding: lead bytes C0, C1 and F5 up, and stray continuation
    // bytes, are refused. NUL is plain ASCII, so padded text passes and without_padding strips it
    // later.
    for (int i = 0; i < n;) {
        const unsigned c = p[i];
        int extra = 0;
        // Lead bytes E0, ED, F0 and F4 narrow this range for their second byte only.
        unsigned low = 0x80, high = 0xbf;  // allowed range of the second byte
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            if (c == 0xe0)
                low = 0xa0;  // no overlong forms
            if (c == 0xed)
                high = 0x9f;  // no surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            if (c == 0xf0)
                low = 0x90;
            if (c == 0xf4)
                high = 0x8f;  // nothing beyond U+10FFFF
        } else {
            return false;
        }
        // The sequence would run past the end, e.g. E2 82 as the last two bytes.
        if (i + extra >= n)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xbf)
                return false;
        i += extra + 1;
    }
    out = QString::fromUtf8(bytes.constData(), bytes.size());  // the QByteArray overload stops at NUL
    return true;
}

QString ValueCodec::bytes_literal(const QByteArray &bytes)
{
    // Renders the bytes as PickleValue's repr shows a bytes value, for the warning in show.
    return PickleValue::bytes(bytes).repr();
}
