// The value codec between process-image bytes and what a row shows, and back.
#include "iodata/ValueCodec.h"

#include <QTest>

namespace {

// Builds the IoEntry that every row here starts from. A bit of -1 makes a row over whole bytes,
// while a bit of 0 or more makes a bit row (entry(1, 3) becomes a check box in bit_rows). The
// defaults give an unsigned little-endian entry with no asynchronous calls and the word order
// "ignored".
IoEntry entry(int length, int bit = -1, bool is_signed = false, const QString &byte_order = QStringLiteral("little"),
              const QString &word_order = QStringLiteral("ignored"), const QStringList &calls = {})
{
    IoEntry e;
    e.name = QStringLiteral("io");
    e.byte_length = length;
    e.bit_address = bit;
    e.is_signed = is_signed;
    e.byte_order = byte_order;
    e.word_order = word_order;
    // The call names decide menu entries: "di_reset" adds the counter reset and
    // "ro_get_switching_cycles" the switching cycles, as menus_data shows.
    e.async_calls = calls;
    return e;
}

// Turns a hex literal into bytes in the order written, so hex("3412") is the byte 0x34 followed by
// 0x12, which a little-endian row reads as 0x1234.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A number row of `length` bytes in a display format; "BE" in `layout` for big-endian, "S" for
// signed, "W" for swapped words.
RowSettings formatted_row(int length, DisplayFormat format, const QString &layout = {})
{
    // The layout letters are matched as substrings, so "BESW" sets all three. "W" maps to the word
    // order "big" and anything else to "little", so these rows never carry the "ignored" default
    // of entry().
    RowSettings row = RowSettings::from_entry(entry(length, -1, layout.contains(QLatin1Char('S')),
                                                    layout.contains(QStringLiteral("BE")) ? QStringLiteral("big")
                                                                                          : QStringLiteral("little"),
                                                    layout.contains(QLatin1Char('W')) ? QStringLiteral("big")
                                                                                      : QStringLiteral("little")));
    // The format is chosen the way the row's menu would choose it. For a format the row does not
    // offer, such as Float on a 2-byte row, row.format stays as it was, and
    // every_pattern_reads_back_as_shown relies on that.
    ValueCodec::apply(row, ValueCodec::format_choice(format), true);
    return row;
}

}  // namespace

// Lets QTest data columns hold these types, so addColumn<IoEntry> and QFETCH work in the
// data-driven slots below.
Q_DECLARE_METATYPE(IoEntry)
Q_DECLARE_METATYPE(DisplayFormat)
Q_DECLARE_METATYPE(TextCheck)

class TestValueCodec : public QObject {
    Q_OBJECT

private slots:
    // An 8-byte entry without a bit starts as a text row. The same bytes then read as a
    // little-endian and a big-endian number.
    void text_row_as_text_and_number()
    {
        RowSettings row = RowSettings::from_entry(entry(8));
        QCOMPARE(row.kind(), WidgetKind::LineEdit);
        const QByteArray bytes = hex("4142430000000000");
        // show also stores what it shows in row.last_value, which the read_back on the next line
        // reads back.
        QCOMPARE(ValueCodec::show(row, bytes, {}).value.toString(), QStringLiteral("ABC"));
        // Reading back gives the same bytes, so the row is unchanged.
        QCOMPARE(ValueCodec::read_back(row, row.last_value).first.toByteArray(), bytes);

        // The bytes of the last shown text, kept so the same image can be shown again after each
        // layout change.
        const auto before = ValueCodec::read_back(row, row.last_value).first;
        ValueCodec::apply(row, MenuChoice::AsNumber, true);
        // Little-endian, 41 42 43 then zeros is 0x434241, which is 4407873.
        QCOMPARE(ValueCodec::show(row, before, {}).value.toString(), QStringLiteral("4407873"));
        ValueCodec::apply(row, MenuChoice::BigEndian, true);
        // Big-endian, the same bytes are 0x4142430000000000, which is 4702394628207280128.
        QCOMPARE(ValueCodec::show(row, before, {}).value.toString(), QStringLiteral("4702394628207280128"));
        // A number typed by the user is written in the row's byte order and width.
        QCOMPARE(ValueCodec::read_back(row, QStringLiteral("258")).first.toByteArray(), hex("0000000000000102"));
        // Numbers wider than 64 bits work as well.
        RowSettings wide = RowSettings::from_entry(entry(16, -1, true));
        // A 16-byte signed row goes past qint64, so showing and reading back cannot stay within
        // 64-bit integers.
        ValueCodec::apply(wide, MenuChoice::AsNumber, true);
        // Sixteen 0xff bytes form the two's complement pattern of -1.
        QCOMPARE(ValueCodec::show(wide, QByteArray(16, '\xff'), {}).value.toString(), QStringLiteral("-1"));
        // The smallest signed 128-bit value, -2^127, is 0x80 followed by fifteen zero bytes in
        // big-endian order, so little-endian storage puts 0x80 last.
        QCOMPARE(ValueCodec::read_back(wide, QStringLiteral("-170141183460469231731687303715884105728")).first.toByteArray(),
                 QByteArray(15, '\0') + QByteArray(1, '\x80'));
    }

    // A text row shows its text without the NUL padding and writes what was typed, padded to the
    // IO's length; only text rows limit what may be typed.
    void text_rows_without_padding_data()
    {
        // image is the process-image bytes, shown the text expected from them, typed what the user
        // enters, and written the bytes that typed text must become.
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("padded") << hex("4142430000000000") << "ABC" << "HELLO" << hex("48454c4c4f000000");
        // A row of nothing but NULs shows the empty text, and the empty text writes eight NULs
        // back.
        QTest::newRow("all NUL") << QByteArray(8, '\0') << "" << "" << QByteArray(8, '\0');
        QTest::newRow("full") << QByteArray("ABCDEFGH") << "ABCDEFGH" << "12345678" << QByteArray("12345678");
        // Only NULs after the text are dropped. The NUL between 'A' and 'B' is kept in the shown
        // text, and typing just "A" pads the rest with NULs.
        QTest::newRow("inner NUL kept") << hex("4100420000000000") << QString::fromLatin1("A\0B", 3) << "A" << hex("4100000000000000");
        // "ä" takes two UTF-8 bytes and "äö" four, so the padding follows the byte count and not
        // the character count.
        QTest::newRow("UTF-8") << hex("c3a4000000000000") << QString::fromUtf8("\xc3\xa4") << QString::fromUtf8("\xc3\xa4\xc3\xb6") << hex("c3a4c3b600000000");
    }
    // Runs once for each data row above on an 8-byte text row.
    void text_rows_without_padding()
    {
        QFETCH(QByteArray, image);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);
        RowSettings row = RowSettings::from_entry(entry(8));
        // The typing limit of a text row equals its byte length here.
        QCOMPARE(ValueCodec::text_limit(row), 8);
        QCOMPARE(ValueCodec::show(row, image, {}).value.toString(), shown);
        // What is shown reads back as the image's bytes: the row is unchanged.
        const auto unchanged = ValueCodec::read_back(row, shown);
        // read_back returns the new value and the last one. When the two are equal there is
        // nothing to write.
        QCOMPARE(unchanged.first, unchanged.second);
        QCOMPARE(ValueCodec::read_back(row, typed).first.toByteArray(), written);
        // Word-swapped rows pad before swapping, so the padding lands where the text ends.
        row.word_order = QStringLiteral("big");
        // Padding comes first and the swap second, so the result is the swapped form of the
        // unswapped bytes.
        QCOMPARE(ValueCodec::read_back(row, typed).first.toByteArray(), ValueCodec::swap_word_order(written));

        // A number row reports 0, and per the comment above only text rows limit typing.
        ValueCodec::apply(row, MenuChoice::AsNumber, true);
        QCOMPARE(ValueCodec::text_limit(row), 0);
    }

    // Bytes that are not valid UTF-8 turn the text row into a number row with a warning, and only
    // on the first show.
    void invalid_utf8_switches_to_number_once()
    {
        RowSettings row = RowSettings::from_entry(entry(6));
        // 0xff can never appear in UTF-8, so the text fails. The last argument is the IO name used
        // in the warning.
        const auto shown = ValueCodec::show(row, hex("ff4100000000"), QStringLiteral("gw_text"));
        QVERIFY(shown.text_failed);
        QCOMPARE(shown.warning, QStringLiteral("Cannot convert bytes b'\\xffA\\x00\\x00\\x00\\x00' to text for I/O 'gw_text'. "
                                               "Switch to number format instead."));
        // Shown as a little-endian number instead, ff 41 is 0x41ff, which is 16895.
        QCOMPARE(shown.value.toString(), QStringLiteral("16895"));
        // The switch is stored in the row, so it persists after the call.
        QCOMPARE(row.struct_type, QStringLiteral("number"));
        // The row is already a number, so the same bytes no longer fail as text.
        QVERIFY(!ValueCodec::show(row, hex("ff4100000000"), QStringLiteral("gw_text")).text_failed);
    }

    // A 6-byte unsigned number row cannot take text that is no number, is beyond 2^48 - 1, or is
    // negative. read_back then passes the UTF-8 of the text and logs the failure.
    void number_text_that_does_not_fit_falls_back_to_utf8()
    {
        RowSettings row = RowSettings::from_entry(entry(6));
        ValueCodec::apply(row, MenuChoice::AsNumber, true);
        // Sets the last value to 1, which each read_back below reports as the second value of the
        // pair.
        ValueCodec::show(row, hex("010000000000"), {});
        // 281474976710656 is 2^48, one past the largest 6-byte unsigned value.
        for (const QString &text : {QStringLiteral("12a"), QStringLiteral("281474976710656"), QStringLiteral("-1")}) {
            QString log;
            const auto pair = ValueCodec::read_back(row, text, &log);
            QCOMPARE(pair.first.toByteArray(), text.toUtf8());
            QCOMPARE(pair.second.toByteArray(), QByteArray("1"));
            QCOMPARE(log, QStringLiteral("Could not convert '%1' to bytes").arg(text));
        }
    }

    // Turning on Signed changes both the value read from the same byte and the range offered.
    void signed_changes_value_and_range()
    {
        RowSettings row = RowSettings::from_entry(entry(1));
        // In frm, '<' means little-endian and an uppercase letter unsigned. 'B' is one byte, as
        // integers_by_frm_data shows.
        QCOMPARE(row.frm, QStringLiteral("<B"));
        // 0xc8 is 200 unsigned.
        QCOMPARE(ValueCodec::show(row, hex("c8"), {}).value.toLongLong(), 200);
        const auto before = ValueCodec::read_back(row, 200.0).first;
        // The third argument true checks the entry. row_kept_only_when_layout_matches passes false
        // to clear it.
        ValueCodec::apply(row, MenuChoice::Signed, true);
        QCOMPARE(row.frm, QStringLiteral("<b"));
        // Signed, the byte 0xc8 is 200 - 256 = -56.
        QCOMPARE(ValueCodec::show(row, before, {}).value.toLongLong(), -56);
        QCOMPARE(row.range(), (std::pair<qint64, qint64>{-128, 127}));
        QVERIFY(!ValueCodec::differs(row, -56.0));
        // -55.4 is not the -56 last shown, so the row counts as changed.
        QVERIFY(ValueCodec::differs(row, -55.4));
    }

    // A 4-byte row with swapped words reads its two 2-byte words in reverse order, both when
    // showing and when reading back.
    void word_swap_round_trip()
    {
        RowSettings row = RowSettings::from_entry(entry(4));
        const QByteArray image = hex("01000200");
        // Little-endian, 01 00 02 00 is 0x00020001, which is 131073.
        QCOMPARE(ValueCodec::show(row, image, {}).value.toLongLong(), 131073);
        ValueCodec::apply(row, MenuChoice::SwapWordOrder, true);
        // With the words swapped the bytes are taken as 02 00 01 00, which is 0x00010002, which is
        // 65538.
        QCOMPARE(ValueCodec::show(row, image, {}).value.toLongLong(), 65538);
        // 65539 is 0x00010003. Little-endian words with the swap give 01 00 03 00. The second
        // value is the image last shown.
        const auto pair = ValueCodec::read_back(row, 65539.0);
        QCOMPARE(pair.first.toByteArray(), hex("01000300"));
        QCOMPARE(pair.second.toByteArray(), image);
        QCOMPARE(ValueCodec::show(row, pair.first, {}).value.toLongLong(), 65539);
    }

    void integers_by_frm_data()
    {
        QTest::addColumn<QString>("frm");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("value");
        QTest::newRow("<B") << "<B" << hex("ff") << qint64(255);
        QTest::newRow("<b") << "<b" << hex("ff") << qint64(-1);
        QTest::newRow("<H") << "<H" << hex("3412") << qint64(0x1234);
        QTest::newRow(">H") << ">H" << hex("1234") << qint64(0x1234);
        QTest::newRow(">h") << ">h" << hex("8000") << qint64(-32768);
        QTest::newRow("<I") << "<I" << hex("ffffffff") << qint64(4294967295);
        QTest::newRow("<i") << "<i" << hex("00000080") << qint64(-2147483648);
        QTest::newRow(">i") << ">i" << hex("fffffffe") << qint64(-2);
        QTest::newRow("3 bytes <I") << "<I" << hex("010203") << qint64(0x030201);
        // Three 0xff bytes read as signed give -1, so the sign is taken from the top byte actually
        // present.
        QTest::newRow("3 bytes >i") << ">i" << hex("ffffff") << qint64(-1);
    }
    // Decodes, re-encodes to the same length, and checks that one past the top of the range is
    // refused.
    void integers_by_frm()
    {
        QFETCH(QString, frm);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, value);
        QCOMPARE(ValueCodec::decode_int(bytes, frm), std::optional<qint64>(value));
        QCOMPARE(ValueCodec::encode_int(value, frm, bytes.size()), std::optional<QByteArray>(bytes));
        // A lowercase last letter means signed. The range top plus one cannot be encoded, so
        // encode_int gives nullopt.
        QCOMPARE(ValueCodec::encode_int(ValueCodec::int_range(bytes.size(), frm.back().isLower()).second + 1, frm, bytes.size()),
                 std::nullopt);
    }

    // Expected int_range limits: 0 to 2^(8n) - 1 unsigned, and -2^(8n-1) to 2^(8n-1) - 1 signed,
    // for n bytes.
    void spin_box_ranges_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("is_signed");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::newRow("1") << 1 << false << qint64(0) << qint64(255);
        QTest::newRow("1 signed") << 1 << true << qint64(-128) << qint64(127);
        QTest::newRow("2") << 2 << false << qint64(0) << qint64(65535);
        QTest::newRow("2 signed") << 2 << true << qint64(-32768) << qint64(32767);
        // Three bytes give 2^24 - 1 = 16777215.
        QTest::newRow("3") << 3 << false << qint64(0) << qint64(16777215);
        QTest::newRow("4") << 4 << false << qint64(0) << qint64(4294967295);
        QTest::newRow("4 signed") << 4 << true << qint64(-2147483648) << qint64(2147483647);
    }
    void spin_box_ranges()
    {
        QFETCH(int, length);
        QFETCH(bool, is_signed);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QCOMPARE(ValueCodec::int_range(length, is_signed), (std::pair<qint64, qint64>{low, high}));
    }

    // Swapping words reverses the 2-byte words and keeps the bytes inside each one. Fewer than 4
    // bytes, or an odd count, come back unchanged.
    void swap_word_order_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("1") << QByteArray("A") << QByteArray("A");
        QTest::newRow("2") << QByteArray("AB") << QByteArray("AB");
        QTest::newRow("3 (odd: unchanged)") << QByteArray("ABC") << QByteArray("ABC");
        QTest::newRow("4") << QByteArray("ABCD") << QByteArray("CDAB");
        // ABCDEFGH becomes the words GH EF CD AB.
        QTest::newRow("8") << QByteArray("ABCDEFGH") << QByteArray("GHEFCDAB");
    }
    void swap_word_order()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(ValueCodec::swap_word_order(in), out);
        // Swapping twice gives the input again, so the same call serves for showing and for
        // writing.
        QCOMPARE(ValueCodec::swap_word_order(out), in);
    }

    // What a trend plots and a record writes, without touching the row's own state.
    void numeric_and_shown_values()
    {
        // A bit row takes a bool, not bytes. true gives 1.0 and false shows "0".
        RowSettings bit = RowSettings::from_entry(entry(1, 3));
        QCOMPARE(ValueCodec::numeric_value(bit, true).value(), 1.0);
        QCOMPARE(ValueCodec::shown_text(bit, false), QStringLiteral("0"));
        // Bytes give no number for a bit row.
        QVERIFY(!ValueCodec::numeric_value(bit, QByteArray("\x01", 1)));

        RowSettings word = RowSettings::from_entry(entry(2, -1, true));
        QCOMPARE(ValueCodec::numeric_value(word, hex("feff")).value(), -2.0);
        QCOMPARE(ValueCodec::shown_text(word, hex("feff")), QStringLiteral("-2"));
        // numeric_value and shown_text do not store anything in last_value, unlike show.
        QVERIFY(!word.last_value.isValid());

        // A float row may have its format set on the field directly. 3f c0 00 00 big-endian is the
        // single-precision 1.5.
        RowSettings real = RowSettings::from_entry(entry(4, -1, false, QStringLiteral("big")));
        real.format = DisplayFormat::Float;
        QCOMPARE(ValueCodec::numeric_value(real, hex("3fc00000")).value(), 1.5);
        RowSettings dbl = RowSettings::from_entry(entry(8));
        dbl.format = DisplayFormat::Float;
        // An 8-byte Float row decodes as a double. 00..f0 bf little-endian is -1.0.
        QCOMPARE(ValueCodec::numeric_value(dbl, hex("000000000000f0bf")).value(), -1.0);

        RowSettings text = RowSettings::from_entry(entry(8));
        // A text row has no numeric value, but it still has shown text.
        QVERIFY(!ValueCodec::numeric_value(text, hex("4142430000000000")));
        QCOMPARE(ValueCodec::shown_text(text, hex("4142430000000000")), QStringLiteral("ABC"));
        ValueCodec::apply(text, MenuChoice::AsNumber, true);
        // As a number, 02 01 little-endian is 0x0102, which is 258.
        QCOMPARE(ValueCodec::numeric_value(text, hex("0201000000000000")).value(), 258.0);
    }

    void bit_rows()
    {
        RowSettings row = RowSettings::from_entry(entry(1, 3));
        QCOMPARE(row.kind(), WidgetKind::CheckBox);
        // A bit without asynchronous calls has only "Add to trend" in its menu.
        QVERIFY(ValueCodec::menu(row).add_to_trend);  // the only entry of a bit without asynchronous calls
        QCOMPARE(ValueCodec::show(row, true, {}).value, QVariant(true));
        // Reading back false gives the new value false and the last shown value true.
        QCOMPARE(ValueCodec::read_back(row, false), (std::pair<QVariant, QVariant>{false, true}));
        QVERIFY(ValueCodec::differs(row, false));
        // Bytes are no value for a bit row: nothing is shown, the last value stays.
        QVERIFY(!ValueCodec::show(row, QByteArray("\x01"), {}).value.isValid());
        QCOMPARE(row.last_value, QVariant(true));
    }

    // Each letter stands for a menu entry that must be present. Word swap appears only from 4
    // bytes on.
    void menus_data()
    {
        QTest::addColumn<IoEntry>("io");
        QTest::addColumn<QString>("expected");  // letters: R(eset) C(ounters) T(ext/number) S(igned) B(ig-endian) W(ord swap)
        // A(dd to trend) for every row whose value is a number, so not for a row shown as text.
        QTest::newRow("2-byte") << entry(2) << "SBA";
        QTest::newRow("4-byte") << entry(4) << "SBWA";
        QTest::newRow("8-byte text") << entry(8) << "TSBW";
        // A word order other than "ignored" is passed here, and the menu still has W.
        QTest::newRow("counter") << entry(4, -1, false, "little", "little", {"di_reset"}) << "RSBWA";
        // One switching-cycle call is enough for C, and the extra call adds nothing.
        QTest::newRow("relay bit") << entry(1, 0, false, "little", "ignored", {"ro_get_switching_cycles", "other"}) << "CA";
        QTest::newRow("plain bit") << entry(1, 0) << "A";
    }
    // Builds the letters in the fixed order of the list below, so the expected strings must follow
    // R C T S B W A.
    void menus()
    {
        QFETCH(IoEntry, io);
        QFETCH(QString, expected);
        const RowSettings row = RowSettings::from_entry(io);
        const MenuLayout m = ValueCodec::menu(row);
        QString got;
        for (auto [on, letter] : {std::pair{m.reset_counter, 'R'}, {m.switching_cycles, 'C'}, {m.text_number, 'T'},
                                  {m.sign, 'S'}, {m.big_endian, 'B'}, {m.swap_words, 'W'}, {m.add_to_trend, 'A'}})
            if (on)
                got += QLatin1Char(letter);
        QCOMPARE(got, expected);
    }

    // Hexadecimal, binary and float through showing and reading back: the text shown, and the
    // same bytes from that text, for byte orders, signs, word orders and lengths.
    void formats_show_and_read_back_data()
    {
        // length, format and layout build the row, bytes is the image, and text is the exact text
        // shown for it.
        QTest::addColumn<int>("length");
        QTest::addColumn<DisplayFormat>("format");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto H = DisplayFormat::Hexadecimal, B = DisplayFormat::Binary, F = DisplayFormat::Float;
        QTest::newRow("hex 1") << 1 << H << "" << hex("ff") << "0xFF";
        QTest::newRow("hex 2 little") << 2 << H << "" << hex("ff00") << "0x00FF";
        QTest::newRow("hex 2 big") << 2 << H << "BE" << hex("00ff") << "0x00FF";
        // Hexadecimal shows the raw bit pattern, so a signed -2 shows as 0xFFFE without a minus
        // sign.
        QTest::newRow("hex 2 signed -2") << 2 << H << "S" << hex("feff") << "0xFFFE";
        // A 3-byte row shows six digits, the little-endian value 0x030201.
        QTest::newRow("hex 3") << 3 << H << "" << hex("010203") << "0x030201";
        QTest::newRow("hex 4 swapped") << 4 << H << "W" << hex("01000200") << "0x00010002";
        QTest::newRow("hex 8 big") << 8 << H << "BE" << hex("0102030405060708") << "0x0102030405060708";
        QTest::newRow("hex 16") << 16 << H << "" << hex("0f000000000000000000000000000080") << "0x8000000000000000000000000000000F";
        QTest::newRow("bin 1") << 1 << B << "" << hex("05") << "0b00000101";
        // Binary shows every bit, in groups of eight separated by '_'.
        QTest::newRow("bin 2 big") << 2 << B << "BE" << hex("0102") << "0b00000001_00000010";
        // The swap turns ff ff 7f ff into 7f ff ff ff, which read little-endian is 0xFFFFFF7F.
        QTest::newRow("bin 4 signed swapped") << 4 << B << "SW" << hex("ffff7fff") << "0b11111111_11111111_11111111_01111111";
        QTest::newRow("float 4 little") << 4 << F << "" << hex("0000c03f") << "1.5";
        QTest::newRow("float 4 big 0.1") << 4 << F << "BE" << hex("3dcccccd") << "0.1";
        // Swapping c0 3f 00 00 gives 00 00 c0 3f, the little-endian 1.5.
        QTest::newRow("float 4 swapped") << 4 << F << "W" << hex("c03f0000") << "1.5";
        // Float text is short but must read back to the same bits, so the largest float shows as
        // 3.4028235e+38 and the smallest denormal as 1e-45.
        QTest::newRow("float 4 max") << 4 << F << "BE" << hex("7f7fffff") << "3.4028235e+38";
        QTest::newRow("float 4 denormal") << 4 << F << "BE" << hex("00000001") << "1e-45";
        QTest::newRow("float 4 -0") << 4 << F << "BE" << hex("80000000") << "-0";
        QTest::newRow("float 4 inf") << 4 << F << "BE" << hex("7f800000") << "inf";
        QTest::newRow("float 4 -inf") << 4 << F << "" << hex("000080ff") << "-inf";
        QTest::newRow("float 4 nan") << 4 << F << "BE" << hex("7fc00000") << "nan";
        QTest::newRow("float 8 little 0.1") << 8 << F << "" << hex("9a9999999999b93f") << "0.1";
        QTest::newRow("float 8 big") << 8 << F << "BE" << hex("c004000000000000") << "-2.5";
        // "BEW" sets big-endian and swapped words together, so the 8 bytes are word-swapped before
        // big-endian decoding.
        QTest::newRow("float 8 big swapped") << 8 << F << "BEW" << hex("000054806f34419d") << "123456789.125";
        QTest::newRow("float 8 nan") << 8 << F << "BE" << hex("7ff8000000000000") << "nan";
    }
    // Showing stores the text as the last value. Reading that text back gives the same bytes and
    // no change.
    void formats_show_and_read_back()
    {
        QFETCH(int, length);
        QFETCH(DisplayFormat, format);
        QFETCH(QString, layout);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        RowSettings row = formatted_row(length, format, layout);
        QCOMPARE(row.kind(), WidgetKind::LineEdit);
        QCOMPARE(ValueCodec::show(row, bytes, {}).value.toString(), text);
        QCOMPARE(ValueCodec::shown_text(row, bytes), text);
        QCOMPARE(row.last_value.toString(), text);
        const auto [current, last] = ValueCodec::read_back(row, text);
        QCOMPARE(current.toByteArray(), bytes);
        QCOMPARE(last, current);
        QVERIFY(!ValueCodec::differs(row, text));
    }

    // Every bit pattern of every length, format, byte order, sign and word order reads back as
    // the bytes it was shown from (NaN payloads aside, which all show as "nan").
    void every_pattern_reads_back_as_shown()
    {
        // A linear congruential generator with a fixed seed, so every run checks the same
        // patterns. Bits 16 to 23 are taken because the low bits of such a generator repeat
        // quickly.
        quint32 seed = 12345;
        auto next_byte = [&] {
            seed = seed * 1103515245 + 12345;
            return static_cast<char>(seed >> 16);
        };
        // Lengths 3 and 6 have no float format, and the check at 678 covers them.
        for (int length : {1, 2, 3, 4, 6, 8}) {
            for (DisplayFormat format : {DisplayFormat::Hexadecimal, DisplayFormat::Binary, DisplayFormat::Float}) {
                // "BESW" combines big-endian, signed and swapped words in one row.
                for (const QString layout : {"", "BE", "S", "W", "BESW"}) {
                    RowSettings row = formatted_row(length, format, layout);
                    // A format that does not take is allowed only for Float at lengths other than
                    // 4 and 8, and that combination is skipped.
                    if (row.format != format) {
                        QVERIFY(format == DisplayFormat::Float && length != 4 && length != 8);
                        continue;
                    }
                    // 200 random patterns for each length, format and layout.
                    for (int i = 0; i < 200; ++i) {
                        QByteArray bytes(length, '\0');
                        for (char &b : bytes)
                            b = next_byte();
                        const QString text = ValueCodec::show(row, bytes, {}).value.toString();
                        // Every NaN shows as "nan", so its payload cannot be read back.
                        if (text == QLatin1String("nan"))
                            continue;
                        QVERIFY2(ValueCodec::read_back(row, text).first.toByteArray() == bytes,
                                 qPrintable(QStringLiteral("%1 %2 from %3").arg(text, layout, QString::fromLatin1(bytes.toHex()))));
                    }
                }
            }
        }
    }

    // What a user types: with or without prefix, separators, C-locale floats, "nan" and "inf";
    // a text that does not fit or means no number is refused (no bytes, a log line) and the
    // validator tells a refused keystroke from an unfinished text.
    void typed_texts_data()
    {
        // bytes empty means read_back refuses the text. check is what the validator says while
        // typing: acceptable, not finished, or invalid.
        QTest::addColumn<int>("length");
        QTest::addColumn<DisplayFormat>("format");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");  // empty: refused
        QTest::addColumn<TextCheck>("check");
        const auto H = DisplayFormat::Hexadecimal, B = DisplayFormat::Binary, F = DisplayFormat::Float;
        const auto OK = TextCheck::Acceptable, MORE = TextCheck::Intermediate, NO = TextCheck::Invalid;
        QTest::newRow("hex prefix") << 2 << H << "" << "0x10" << hex("1000") << OK;
        QTest::newRow("hex no prefix") << 2 << H << "" << "10" << hex("1000") << OK;
        // The prefix may be upper case, and underscores between digits are ignored.
        QTest::newRow("hex upper prefix, underscore") << 2 << H << "" << "0X00_1f" << hex("1f00") << OK;
        QTest::newRow("hex blanks, big") << 2 << H << "BE" << " ff ee " << hex("ffee") << OK;
        QTest::newRow("hex leading zeros") << 1 << H << "" << "0x00FF" << hex("ff") << OK;
        QTest::newRow("hex swapped") << 4 << H << "W" << "0x00010002" << hex("01000200") << OK;
        // 0x100 needs nine bits, one more than a single byte holds.
        QTest::newRow("hex too wide") << 1 << H << "" << "0x100" << QByteArray() << NO;
        // A bare prefix or an empty field may still become a number, so typing may go on, though
        // read_back refuses it.
        QTest::newRow("hex prefix only") << 2 << H << "" << "0x" << QByteArray() << MORE;
        QTest::newRow("hex empty") << 2 << H << "" << "" << QByteArray() << MORE;
        QTest::newRow("hex foreign digit") << 2 << H << "" << "0xG1" << QByteArray() << NO;
        // Hexadecimal takes no sign, even on a signed row.
        QTest::newRow("hex sign") << 2 << H << "S" << "-1" << QByteArray() << NO;
        QTest::newRow("bin") << 1 << B << "" << "0b101" << hex("05") << OK;
        QTest::newRow("bin big, grouped") << 2 << B << "BE" << "0b1_00000000" << hex("0100") << OK;
        // Nine binary digits do not fit one byte.
        QTest::newRow("bin 9 bits") << 1 << B << "" << "1_0000_0001" << QByteArray() << NO;
        QTest::newRow("bin digit 2") << 1 << B << "" << "0b2" << QByteArray() << NO;
        QTest::newRow("float") << 4 << F << "" << "1.5" << hex("0000c03f") << OK;
        QTest::newRow("float big, blanks") << 4 << F << "BE" << " -0.1 " << hex("bdcccccd") << OK;
        QTest::newRow("float plus, exponent") << 8 << F << "BE" << "+2e0" << hex("4000000000000000") << OK;
        QTest::newRow("float swapped") << 4 << F << "W" << "1.5" << hex("c03f0000") << OK;
        QTest::newRow("float nan") << 8 << F << "BE" << "nan" << hex("7ff8000000000000") << OK;
        QTest::newRow("float -inf") << 4 << F << "BE" << "-inf" << hex("ff800000") << OK;
        // 1e39 is above the float maximum of about 3.4e38. read_back refuses it, but the validator
        // only calls it unfinished.
        QTest::newRow("float beyond float") << 4 << F << "" << "1e39" << QByteArray() << MORE;
        QTest::newRow("float unfinished") << 8 << F << "" << "1e" << QByteArray() << MORE;
        // Floats are read in the C locale, so a decimal comma is invalid.
        QTest::newRow("float comma") << 4 << F << "" << "1,5" << QByteArray() << NO;
        QTest::newRow("float two signs") << 4 << F << "" << "+-1" << QByteArray() << MORE;
        QTest::newRow("float letters") << 8 << F << "" << "abc" << QByteArray() << NO;
    }
    // Checks the validator first, then read_back, which either gives the bytes with no log or no
    // value with the log line.
    void typed_texts()
    {
        QFETCH(int, length);
        QFETCH(DisplayFormat, format);
        QFETCH(QString, layout);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(TextCheck, check);
        const RowSettings row = formatted_row(length, format, layout);
        QCOMPARE(ValueCodec::check_text(row, text), check);
        QString log;
        const QVariant current = ValueCodec::read_back(row, text, &log).first;
        // An empty expected byte array stands for a refused text.
        if (bytes.isEmpty()) {
            QVERIFY(!current.isValid());
            QCOMPARE(log, QStringLiteral("Could not convert '%1' to bytes").arg(text));
        } else {
            QCOMPARE(current.toByteArray(), bytes);
            QVERIFY(log.isEmpty());
        }
    }

    // A formatted row is changed when its text means other bytes, not when it is spelled otherwise.
    void formatted_rows_change_by_value()
    {
        // differs parses the text into bytes and compares them with the last shown bytes, so a
        // different spelling of 0x0010 is no change.
        RowSettings row = formatted_row(2, DisplayFormat::Hexadecimal);
        ValueCodec::show(row, hex("1000"), {});
        QVERIFY(!ValueCodec::differs(row, QStringLiteral("0x10")));
        QVERIFY(!ValueCodec::differs(row, QStringLiteral("0010")));
        QVERIFY(ValueCodec::differs(row, QStringLiteral("0x11")));
        // "0x" gives no bytes, so it counts as a change.
        QVERIFY(ValueCodec::differs(row, QStringLiteral("0x")));
        RowSettings real = formatted_row(4, DisplayFormat::Float);
        // 00 00 80 3f little-endian is 1.0f, shown as "1", and "1.000" reads back to the same
        // bytes.
        ValueCodec::show(real, hex("0000803f"), {});
        QCOMPARE(real.last_value.toString(), QStringLiteral("1"));
        QVERIFY(!ValueCodec::differs(real, QStringLiteral("1.000")));
        QCOMPARE(*ValueCodec::numeric_value(real, hex("0000803f")), 1.0);
    }

    // The formats a row offers, the widget each format needs, and the remembered format.
    void formats_by_row()
    {
        using F = DisplayFormat;
        // Integer formats for every number row, with Float added where the length is 4 or 8.
        const QList<F> integers{F::Decimal, F::Hexadecimal, F::Binary};
        const QList<F> all{F::Decimal, F::Hexadecimal, F::Binary, F::Float};
        QVERIFY(ValueCodec::menu(RowSettings::from_entry(entry(1, 3))).formats.isEmpty());  // a bit
        QCOMPARE(ValueCodec::menu(RowSettings::from_entry(entry(2))).formats, integers);
        QCOMPARE(ValueCodec::menu(RowSettings::from_entry(entry(3))).formats, integers);
        QCOMPARE(ValueCodec::menu(RowSettings::from_entry(entry(4))).formats, all);
        QCOMPARE(ValueCodec::menu(RowSettings::from_entry(entry(8))).formats, all);
        // 16 bytes is no float width, so only the integer formats are offered.
        QCOMPARE(ValueCodec::menu(RowSettings::from_entry(entry(16))).formats, integers);

        // A spin-box row becomes a line edit in any format but decimal, and back.
        RowSettings word = RowSettings::from_entry(entry(4, -1, true));
        // A 4-byte signed row starts in decimal, shown as a spin box.
        QCOMPARE(ValueCodec::menu(word).format, F::Decimal);
        // Float needs a line edit, and format_key names the format for storing it.
        ValueCodec::apply(word, MenuChoice::FormatFloat, true);
        QCOMPARE(word.kind(), WidgetKind::LineEdit);
        QCOMPARE(ValueCodec::menu(word).format, F::Float);
        QCOMPARE(ValueCodec::format_key(word), QStringLiteral("float"));
        ValueCodec::apply(word, MenuChoice::BigEndian, true);
        // Back in decimal the row is a spin box again. frm ">i" keeps the big-endian and signed
        // choices made meanwhile, and decimal has no key.
        ValueCodec::apply(word, MenuChoice::FormatDecimal, true);
        QCOMPARE(word.kind(), WidgetKind::SpinBox);
        QCOMPARE(word.frm, QStringLiteral(">i"));
        QCOMPARE(ValueCodec::format_key(word), QString());

        // A text row has no format checked; a format makes it a number row, "As text" decimal.
        RowSettings text = RowSettings::from_entry(entry(8));
        // A text row reports no checked format.
        QCOMPARE(ValueCodec::menu(text).format, std::nullopt);
        ValueCodec::apply(text, MenuChoice::FormatHexadecimal, true);
        QCOMPARE(text.struct_type, QStringLiteral("number"));
        // In hexadecimal the same bytes, little-endian, show as 0x434241 padded to 16 digits.
        QCOMPARE(ValueCodec::show(text, hex("4142430000000000"), {}).value.toString(), QStringLiteral("0x0000000000434241"));
        // As text the format returns to Decimal and the key empties, so switching to number later
        // starts in decimal.
        ValueCodec::apply(text, MenuChoice::AsText, true);
        QCOMPARE(text.format, F::Decimal);
        QCOMPARE(ValueCodec::format_key(text), QString());

        // Remembered formats apply only where they fit.
        RowSettings two = RowSettings::from_entry(entry(2));
        // restore_format ignores a key the row does not offer (float on 2 bytes) or does not know
        // (octal).
        ValueCodec::restore_format(two, QStringLiteral("float"));
        ValueCodec::restore_format(two, QStringLiteral("octal"));
        QCOMPARE(two.format, F::Decimal);
        // Choosing Float from the menu is refused on a 2-byte row as well.
        ValueCodec::apply(two, MenuChoice::FormatFloat, true);
        QCOMPARE(two.format, F::Decimal);
        ValueCodec::restore_format(two, QStringLiteral("bin"));
        QCOMPARE(two.format, F::Binary);
        RowSettings remembered_text = RowSettings::from_entry(entry(8));
        // An 8-byte text row does take a remembered "float", which makes it a float row.
        ValueCodec::restore_format(remembered_text, QStringLiteral("float"));
        QCOMPARE(ValueCodec::format_key(remembered_text), QStringLiteral("float"));
    }

    void switching_cycle_texts()
    {
        // A list gives one line per relay, numbered from 1. A single value gives one line. The
        // flag true gives the "Cannot display" line whatever the value.
        QCOMPARE(ValueCodec::switching_cycle_texts(QVariantList{1, 2, 3, 4}, false),
                 (QStringList{"Switching cycles Relay 1: 1", "Switching cycles Relay 2: 2", "Switching cycles Relay 3: 3",
                              "Switching cycles Relay 4: 4"}));
        QCOMPARE(ValueCodec::switching_cycle_texts(17, false), QStringList{"Switching cycles: 17"});
        QCOMPARE(ValueCodec::switching_cycle_texts({}, true), QStringList{"Switching cycles: Cannot display"});
    }

    void row_kept_only_when_layout_matches()
    {
        // matches compares a row with the entry it came from.
        const IoEntry e = entry(2, -1, true);
        RowSettings row = RowSettings::from_entry(e);
        QVERIFY(row.matches(e));
        // Swapping words leaves the row matching the entry.
        ValueCodec::apply(row, MenuChoice::SwapWordOrder, true);  // word order is the user's choice
        QVERIFY(row.matches(e));
        // Clearing Signed departs from the entry's sign, so the row no longer matches.
        ValueCodec::apply(row, MenuChoice::Signed, false);
        QVERIFY(!row.matches(e));
    }
};

// A main without a GUI application, as these slots create no widgets.
QTEST_GUILESS_MAIN(TestValueCodec)
#include "tst_valuecodec.moc"
