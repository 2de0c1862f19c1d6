// The rules for topics and payloads from the broker, which come from any client of it.
#include "mqtt/LatestValues.h"
#include "mqtt/MqttIoFormat.h"
#include "mqtt/MqttPayloadNumber.h"
#include "mqtt/MqttTopic.h"
#include "mqtt/MqttTreeModel.h"
#include "support/PlainTextCheck.h"

#include <QtTest>

class TestMqttTopic : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void bases_data();
    void bases();
    void payload_text_data();
    void payload_text();
    void io_format_data();
    void io_format();
    void payload_number_data();
    void payload_number();
    void latest_values_bounded();
    void model_shows_markup_as_text();
};

void TestMqttTopic::parse_data()
{
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QString>("base");  // empty: not ours
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("io");
    // Kinds are compared as ints so they fit an int column. A 0 in the refused rows is only
    // filler: parse compares kind only when a parse succeeded.
    const int periodic = int(MqttTopicKind::Periodic), event = int(MqttTopicKind::Event), set = int(MqttTopicKind::Set);
    QTest::newRow("periodic") << QByteArray("plant/a/io/I_1") << "plant/a" << periodic << "I_1";
    QTest::newRow("event") << QByteArray("plant/a/event/O_2") << "plant/a" << event << "O_2";
    QTest::newRow("set") << QByteArray("plant/a/set/O_2") << "plant/a" << set << "O_2";
    // Of the three known bases, only plant/a/b leaves the kind io followed by a one-level name x.
    // Base plant leaves a/b/io/x, and base plant/a leaves b/io/x, so neither of them parses.
    QTest::newRow("the longer base wins") << QByteArray("plant/a/b/io/x") << "plant/a/b" << periodic << "x";
    // With base plant, the rest is io/a/io/x, whose name a/io/x has slashes, and plant/a does not
    // match plant/io. The row therefore expects no parse at all, rather than a nested reading.
    QTest::newRow("shorter base, nested name") << QByteArray("plant/io/a/io/x") << "" << 0 << "";
    QTest::newRow("other kind") << QByteArray("plant/a/status/x") << "" << 0 << "";
    QTest::newRow("empty name") << QByteArray("plant/a/io/") << "" << 0 << "";
    QTest::newRow("run of slashes") << QByteArray("plant/a//io/x") << "" << 0 << "";
    QTest::newRow("name with slash") << QByteArray("plant/a/io/x/y") << "" << 0 << "";
    QTest::newRow("only a name") << QByteArray("x") << "" << 0 << "";
    QTest::newRow("leading slash") << QByteArray("/io/x") << "" << 0 << "";
    // Bases match only by whole levels: plant/ab is not plant/a followed by b. With base plant,
    // the first level after it is ab, which is no kind.
    QTest::newRow("prefix of a base") << QByteArray("plant/ab/io/x") << "" << 0 << "";
    QTest::newRow("other base") << QByteArray("other/io/x") << "" << 0 << "";
    // The row expects + and # in a received topic to stay plain characters of the IO name.
    QTest::newRow("plus and hash as names") << QByteArray("plant/a/io/+#") << "plant/a" << periodic << "+#";
    QTest::newRow("invalid UTF-8") << QByteArray("plant/a/io/\xff\xfe") << "" << 0 << "";
    QTest::newRow("overlong UTF-8") << QByteArray("plant/a/io/\xc0\xaf") << "" << 0 << "";
    QTest::newRow("surrogate") << QByteArray("plant/a/io/\xed\xa0\x80") << "" << 0 << "";
    // The explicit length 14 keeps the embedded NUL and the y after it. Without the length, the
    // constructor would stop at the NUL and the array would hold only plant/a/io/x.
    QTest::newRow("NUL") << QByteArray("plant/a/io/x\0y", 14) << "" << 0 << "";
    // Valid multi-byte UTF-8 is expected to be decoded into the name, equal to the same text
    // written as a QString literal.
    QTest::newRow("UTF-8 name") << QByteArray("plant/a/io/Temp\xc3\xa9rature") << "plant/a" << periodic << QStringLiteral("Temp\u00e9rature");
}

void TestMqttTopic::parse()
{
    QFETCH(QByteArray, topic);
    QFETCH(QString, base);
    QFETCH(int, kind);
    QFETCH(QString, io);
    // The same three nested bases serve every row, so prefix and nesting cases are all judged
    // against one set.
    const auto parsed = MqttTopicRules::parse(topic, QSet<QString>{QStringLiteral("plant"), QStringLiteral("plant/a"), QStringLiteral("plant/a/b")});
    // A row with an empty base expects no parse at all. Any other row needs base, kind and io to
    // match as well.
    QCOMPARE(parsed.has_value(), !base.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->base, base);
        QCOMPARE(int(parsed->kind), kind);
        QCOMPARE(parsed->io, io);
    }
}

void TestMqttTopic::bases_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "orvo01" << true;
    // Spaces and several levels are allowed. The following rows refuse the empty base, wildcards
    // and empty levels at either end or in the middle.
    QTest::newRow("levels") << "plant/hall 2/orvo01" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus") << "plant/+" << false;
    QTest::newRow("hash") << "plant/#" << false;
    QTest::newRow("run of slashes") << "plant//a" << false;
    QTest::newRow("leading slash") << "/plant" << false;
    QTest::newRow("trailing slash") << "plant/" << false;
    // QChar(0) is appended between a and b so the QString really holds a NUL inside it.
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
}

void TestMqttTopic::bases()
{
    QFETCH(QString, base);
    QFETCH(bool, valid);
    QCOMPARE(MqttTopicRules::valid_base(base), valid);
}

void TestMqttTopic::payload_text_data()
{
    QTest::addColumn<QByteArray>("payload");
    // full_size is the size the payload had at the broker, which can be larger than the bytes that
    // arrived.
    QTest::addColumn<qint64>("full_size");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number") << QByteArray("1234") << qint64(4) << "1234";
    QTest::newRow("markup stays text") << QByteArray("<b>x</b>") << qint64(8) << "<b>x</b>";
    // Each control character becomes \x and two lowercase hex digits. So the four bytes a,
    // newline, b, escape are shown as the ten characters a\x0ab\x1b.
    QTest::newRow("control characters") << QByteArray("a\nb\x1b") << qint64(4) << "a\\x0ab\\x1b";
    // Bytes such as 00 and ff turn the payload into a hex dump with its byte count, not escaped
    // text.
    QTest::newRow("binary") << QByteArray("\x00\xff\x10", 3) << qint64(3) << "binary: 00 ff 10 (3 bytes)";
    // Only two bytes arrived, but full_size is 1048576. The short text therefore still gets an
    // ellipsis and the full size.
    QTest::newRow("cut at the broker") << QByteArray("12") << qint64(1048576) << "12… (1048576 bytes)";
    // 300 bytes of x are cut to the first 256 characters, followed by an ellipsis and the full
    // size 300.
    QTest::newRow("long text") << QByteArray(300, 'x') << qint64(300) << QString(256, QLatin1Char('x')) + QStringLiteral("… (300 bytes)");
    // An empty payload of size 0 is shown as an empty string, with no size note.
    QTest::newRow("empty") << QByteArray() << qint64(0) << "";
}

void TestMqttTopic::payload_text()
{
    QFETCH(QByteArray, payload);
    QFETCH(qint64, full_size);
    QFETCH(QString, shown);
    QCOMPARE(MqttTopicRules::payload_text(payload, full_size), shown);
}

namespace {

// Builds an entry named x. In these rows a negative bit address marks a whole-byte IO. The
// defaults make it unsigned and little-endian, with its word order not used.
IoEntry io(int length, int bit = -1, bool is_signed = false, const char *word_order = "ignored", const char *byte_order = "little")
{
    IoEntry e;
    e.name = QStringLiteral("x");
    e.byte_length = length;
    e.bit_address = bit;
    e.is_signed = is_signed;
    e.word_order = QLatin1String(word_order);
    e.byte_order = QLatin1String(byte_order);
    return e;
}

}  // namespace

// Registers IoEntry with the meta-type system so addColumn and QFETCH can carry it in a data
// column.
Q_DECLARE_METATYPE(IoEntry)

void TestMqttTopic::io_format_data()
{
    // The service publishes decimal text of the IO's bytes under byte order and sign, and takes
    // the same; the view shows and reads values as the IO windows do.
    QTest::addColumn<IoEntry>("entry");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("shown");  // empty: no value of the IO
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");   // empty: refused
    // For a bit, the service's True shows as 1, and the typed word on is sent as 1.
    QTest::newRow("bit") << io(1, 3) << "" << QByteArray("True") << "1" << "on" << "1";
    // 2 is no bit value, so nothing is shown, and the typed maybe is refused.
    QTest::newRow("bit, no value") << io(1, 3) << "" << QByteArray("2") << "" << "maybe" << "";
    // -56 fits a signed byte. The lowest value, -128, is accepted and sent as typed.
    QTest::newRow("signed byte") << io(1, -1, true) << "" << QByteArray("-56") << "-56" << "-128" << "-128";
    // An unsigned one-byte IO holds 0 to 255. So 300 from the broker shows nothing, and a typed
    // 256 is refused.
    QTest::newRow("out of range") << io(1) << "" << QByteArray("300") << "" << "256" << "";
    // In hex format, 1000 shows as 0x03E8, four digits for two bytes. A typed 0x0100 goes out as
    // decimal 256.
    QTest::newRow("hexadecimal") << io(2) << "hex" << QByteArray("1000") << "0x03E8" << "0x0100" << "256";
    // Plain digits typed in hex format are read as hexadecimal: 17 means 0x17 and is sent as 23.
    QTest::newRow("digits typed into hex") << io(2) << "hex" << QByteArray("1000") << "0x03E8" << "17" << "23";
    QTest::newRow("big-endian") << io(2, -1, false, "ignored", "big") << "hex" << QByteArray("1") << "0x0001" << "0x0002" << "2";
    // The word swap is the window's: the service reads the bytes as they stand.
    QTest::newRow("word order") << io(4, -1, false, "big") << "" << QByteArray("131073") << "65538" << "65538" << "131073";
    // Typed text for an eight-byte IO is sent as the one decimal number the service reads.
    QTest::newRow("text") << io(8) << "" << QByteArray("24566582903984719") << "ORVO-GW" << "AB" << "16961";
    // The service's form is plain decimal, so 0x10 from the broker shows nothing. The same 0x10
    // typed by a user is read as hex and sent as 16.
    QTest::newRow("not the service's form") << io(2) << "" << QByteArray("0x10") << "" << "0x10" << "16";
    // Bytes that are no decimal text show nothing, and an empty typed value is refused.
    QTest::newRow("binary payload") << io(2) << "" << QByteArray("\xff\x00", 2) << "" << "" << "";
}

void TestMqttTopic::io_format()
{
    QFETCH(IoEntry, entry);
    QFETCH(QString, format);
    QFETCH(QByteArray, payload);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(MqttIoFormat::shown_text(entry, format, payload), shown);
    // value_or with an empty QString turns a refused entry, which is an empty optional, into the
    // empty string the sent column uses.
    QCOMPARE(MqttIoFormat::set_payload(entry, format, typed).value_or(QString()), sent);
}

void TestMqttTopic::payload_number_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVariant>("number");  // invalid: no number
    QTest::newRow("integer") << QByteArray("-42") << QVariant(-42.0);
    // Blanks and a newline around the number are trimmed before 3.25 is read.
    QTest::newRow("fraction, blanks") << QByteArray(" 3.25\n") << QVariant(3.25);
    QTest::newRow("exponent") << QByteArray("1e-3") << QVariant(0.001);
    // True and False, as Python prints booleans, count as 1 and 0. The next row shows lowercase
    // false is accepted too.
    QTest::newRow("a bit as Python writes it") << QByteArray("True") << QVariant(1.0);
    QTest::newRow("false") << QByteArray("false") << QVariant(0.0);
    QTest::newRow("text") << QByteArray("running") << QVariant();
    QTest::newRow("empty") << QByteArray() << QVariant();
    // Only a dot is taken as a decimal point, so 3,25 is refused.
    QTest::newRow("decimal comma") << QByteArray("3,25") << QVariant();
    // nan and inf, and 1e999 below because it overflows a double, give no number: only finite
    // values come through.
    QTest::newRow("not a number") << QByteArray("nan") << QVariant();
    QTest::newRow("infinity") << QByteArray("inf") << QVariant();
    QTest::newRow("overflow") << QByteArray("1e999") << QVariant();
    // Hex is not read from payloads, unlike values typed in hex format.
    QTest::newRow("hex") << QByteArray("0x10") << QVariant();
    QTest::newRow("binary") << QByteArray("\x00\x01", 2) << QVariant();
    // A hundred digits are refused on length alone, although as text they would make a finite
    // double near 1e99.
    QTest::newRow("too long") << QByteArray(100, '1') << QVariant();
}

void TestMqttTopic::payload_number()
{
    QFETCH(QByteArray, payload);
    QFETCH(QVariant, number);
    const std::optional<double> parsed = MqttPayloadNumber::parse(payload);
    QCOMPARE(parsed.has_value(), number.isValid());
    // QCOMPARE on doubles is a fuzzy compare in QtTest, so 0.001 matches what the parse of 1e-3
    // gives.
    if (parsed)
        QCOMPARE(*parsed, number.toDouble());
}

void TestMqttTopic::latest_values_bounded()
{
    // A flood keeps one value per topic: the rest is counted as dropped, and topics past the
    // limit are refused, not queued.
    LatestValues values(3, 8);
    // 1000 puts spread over five topics give 200 each. The last argument rises with every put.
    for (int i = 0; i < 1000; ++i) {
        const std::string payload = std::to_string(i);
        values.put(("t/io/" + std::to_string(i % 5)).c_str(), payload.data(), payload.size(), i);
    }
    // One more put, sixteen bytes long, gives t/io/0 its 201st value and checks the cut to eight
    // bytes.
    values.put("t/io/0", "0123456789abcdef", 16, 2000);
    // Only t/io/0, t/io/1 and t/io/2 are pending, because the limit of three topics was full
    // before t/io/3 arrived.
    QCOMPARE(values.pending(), std::size_t(3));
    // Taken in slices, the topics that changed first first; the others stay pending.
    LatestValues::Batch batch = values.take(2);
    QCOMPARE(values.pending(), std::size_t(1));
    // With no argument, take hands over everything still pending.
    const LatestValues::Batch rest = values.take();
    batch.updates.insert(batch.updates.end(), rest.updates.begin(), rest.updates.end());
    QCOMPARE(batch.updates.size(), std::size_t(3));
    // t/io/0 stays first although its newest put came last, at 2000. The order follows when a
    // topic first became pending.
    QCOMPARE(batch.updates[0].topic, std::string("t/io/0"));
    QCOMPARE(batch.updates[2].topic, std::string("t/io/2"));
    // rest carries totals for every put made before either take: 200 puts each for t/io/3 and
    // t/io/4 make 400.
    QCOMPARE(rest.refused, quint64(400));
    // 601 puts reached the three kept topics and only three values are handed out, so 598 were
    // replaced before being taken.
    QCOMPARE(rest.dropped, quint64(601 - 3));
    for (const MqttSample &sample : batch.updates) {
        if (sample.topic == "t/io/0") {
            QCOMPARE(sample.payload, std::string("01234567"));
            QCOMPARE(sample.full_size, quint64(16));
            // 201 is the 200 loop puts plus the sixteen-byte one.
            QCOMPARE(sample.count, quint64(201));
        } else {
            QVERIFY(sample.topic == "t/io/1" || sample.topic == "t/io/2");
            QCOMPARE(sample.count, quint64(200));
        }
    }
    // Both takes emptied the store, so a third one finds nothing.
    QVERIFY(values.take().updates.empty());
}

void TestMqttTopic::model_shows_markup_as_text()
{
    // Names and payloads come from any client of the broker: tool tips show them as they are.
    const QString base = QStringLiteral("plant/") + PlainTextCheck::MARKUP;
    MqttTreeModel model;
    model.set_bases({base});
    MqttValue value;
    value.topic = MqttTopic{base, MqttTopicKind::Event, PlainTextCheck::MARKUP};
    value.payload = PlainTextCheck::MARKUP.toUtf8();
    value.full_size = value.payload.size();
    value.count = 1;
    // The test calls flush_changes after apply and before any find or data call.
    model.apply({value}, 1000);
    model.flush_changes();
    // An empty io finds the controller's own row.
    const QModelIndex controller = model.find(base, {});
    const QModelIndex io = model.find(base, PlainTextCheck::MARKUP);
    QVERIFY(io.isValid());
    // Equality with the raw markup after PlainTextCheck::shown is what shows the tool tip kept it
    // as text.
    QCOMPARE(PlainTextCheck::shown(model.data(controller, Qt::ToolTipRole).toString()), base);
    QCOMPARE(PlainTextCheck::shown(model.data(io, Qt::ToolTipRole).toString()), PlainTextCheck::MARKUP);
    QCOMPARE(PlainTextCheck::shown(model.data(io.siblingAtColumn(MqttTreeModel::ValueColumn), Qt::ToolTipRole).toString()),
             PlainTextCheck::MARKUP);
    QCOMPARE(model.data(io.siblingAtColumn(MqttTreeModel::KindColumn)).toString(), QStringLiteral("event"));
    // After set_stale, the old payload still reads as the same text: stale marks the value without
    // clearing it.
    model.set_stale();
    QVERIFY(model.stale(base, PlainTextCheck::MARKUP));
    QCOMPARE(model.value_text(base, PlainTextCheck::MARKUP), PlainTextCheck::MARKUP);
}

QTEST_MAIN(TestMqttTopic)
#include "tst_mqtttopic.moc"
