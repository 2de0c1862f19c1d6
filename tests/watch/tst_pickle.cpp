// The pickle reader and writer against Python's own pickle module.
#include "Python.h"

#include "connection/PickleWriter.h"
#include "iodata/PickleReader.h"

#include <QTest>

#include <optional>

namespace {

// A value with every plain kind, memo references, long lists and awkward numbers and texts.
QString rich_expression(int protocol)
{
    // The lambda binds s to one list, [1, 'two'], so 'shared' holds that same object three times
    // and Python's pickler writes it once and then refers back to it through the memo. The
    // integers sit on both sides of the one-byte, two-byte, 32-bit and 64-bit limits and go far
    // past them. The text mixes escapes, non-ASCII characters up to one outside the basic plane,
    // quotes and control characters.
    QString e = QStringLiteral(
        "(lambda s: {1: [0, 1, -1, 255, 256, 65535, 65536, -2**31, 2**31 - 1, 2**31, 2**63, -2**63 - 1, -2**70, 10**40, -(2**2000)],"
        " 'text': 'ASCII \\xe4\\xf6\\xfc \\u20ac \\U0001d11e \\\\ \\' \" \\n\\t\\x00 \\x7f end', '': '',"
        " 'floats': [1.5, -0.0, 0.0001, 12345.678, 1e16, 1e300, 2.5e-10, float('inf'), float('nan')],"
        " 'consts': (True, False, None), 'tuples': [(), (1,), (1, 2), (1, 2, 3), (1, 2, 3, 4)],"
        " (1, 'key'): 'tuple key', -7: 'negative key', 2.5: 'float key', 'shared': [s, s, s],"
        " 'long list': list(range(2500)), 'empty': [[], {}, ''], 'dict': {i: str(i) for i in range(1100)}");
    // Bytes are added only from protocol 3, and bytearray only from protocol 5. The refusal rows
    // below show that Python writes them in earlier protocols as references to globals, which the
    // reader refuses.
    if (protocol >= 3)
        e += QStringLiteral(", 'bytes': [b'', b'\\x00\\xffab\\'\"', b'x' * 300]");
    if (protocol >= 5)
        e += QStringLiteral(", 'bytearray': bytearray(b'\\x01\\x02')");
    // The closing brace ends the dict literal, and the trailing call supplies the list that s
    // names.
    return e + QStringLiteral("})([1, 'two'])");
}

std::optional<QString> python_repr(const QString &expression)
{
    // The repr is written to stdout as UTF-8 bytes, so the text does not depend on the console's
    // encoding.
    const auto out = run_python(QStringLiteral("import sys\nsys.stdout.buffer.write(repr(%1).encode('utf-8'))").arg(expression));
    // An empty result from run_python becomes nullopt, and the calling test fails on that instead
    // of comparing against nothing.
    return out ? std::optional<QString>(QString::fromUtf8(*out)) : std::nullopt;
}

std::optional<QString> python_loads_repr(const QByteArray &pickle)
{
    // The pickle reaches Python on standard input, and the repr of what pickle.loads built comes
    // back. The comparison therefore rests on Python's own reading of the writer's bytes.
    const auto out = run_python(QStringLiteral("import pickle, sys\n"
                                               "sys.stdout.buffer.write(repr(pickle.loads(sys.stdin.buffer.read())).encode('utf-8'))"),
                                pickle);
    return out ? std::optional<QString>(QString::fromUtf8(*out)) : std::nullopt;
}

// Empty when both texts are equal; else both around their first difference, so that a failure
// shows where.
[[nodiscard]] QString text_difference(const QString &actual, const QString &expected)
{
    if (actual == expected)
        return {};
    // at ends as the length of the common prefix. When one text is a prefix of the other, it
    // equals the shorter length.
    int at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // The excerpt starts up to 40 characters before the difference and spans 100 characters. For
    // example, a difference at 130 shows characters 90 to 189 of each text. For a difference at
    // 10, from clamps to 0.
    const int from = std::max(0, at - 40);
    return QStringLiteral("texts differ at %1 (lengths %2 and %3):\n  actual:   %4\n  expected: %5")
        .arg(at)
        .arg(actual.size())
        .arg(expected.size())
        .arg(actual.mid(from, 100), expected.mid(from, 100));
}

QByteArray refusal_text(const QByteArray &data)
{
    // The result is either the reader's error text or "accepted: " followed by the value's repr. A
    // test can then look for its expected reason in one string, and a wrong acceptance shows what
    // was built.
    try {
        const PickleValue v = PickleReader::read(data);
        return "accepted: " + v.repr().toUtf8();
    } catch (const PickleError &e) {
        return e.text().toUtf8();
    }
}

}  // namespace

// Each slot that has a _data companion runs once for each row that the companion adds.
class TestPickle : public QObject {
    Q_OBJECT

private slots:
    void reads_python_pickles_data()
    {
        QTest::addColumn<int>("protocol");
        // Each protocol from 0 to 5 is tested, so the text opcodes, the binary ones and framing
        // are all read.
        for (int p = 0; p <= 5; ++p)
            QTest::addRow("protocol %d", p) << p;
    }
    void reads_python_pickles()
    {
        QFETCH(int, protocol);
        // The same expression is pickled and repr'd in two separate Python runs. The reader's repr
        // must then match Python's text, including its formatting of floats, keys and escapes.
        const std::optional<QByteArray> data = python_pickle(rich_expression(protocol), protocol);
        const std::optional<QString> expected = python_repr(rich_expression(protocol));
        // The Python side is checked first. An empty pickle would otherwise fail inside the reader
        // with a less telling message.
        QVERIFY(data && !data->isEmpty() && expected);
        const PickleValue value = PickleReader::read(*data);
        const QString difference = text_difference(value.repr(), *expected);
        // On failure, the message is the excerpt from text_difference around the first differing
        // character.
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Shared lists stay one object; the counted tree still sees each occurrence.
        const PickleValue *shared = value.find(PickleValue::str(QStringLiteral("shared")));
        QVERIFY(shared && shared->items().size() == 3);
        // QCOMPARE uses PickleValue's equality, so the first and last of the three references must
        // decode to equal lists.
        QCOMPARE(shared->items()[0], shared->items()[2]);
        // Python keeps equal number keys as one.
        QCOMPARE(value.find(PickleValue::floating(1.0)), value.find(PickleValue::integer(1)));
        // In Python, True equals 1 as a dict key, and the expression has no True key of its own.
        // This lookup is therefore expected to land on the entry stored under 1.
        QVERIFY(value.find(PickleValue::boolean(true)) != nullptr);
    }

    // Python's writer of old protocols expresses some plain-looking values as calls; those are
    // refused like every class reference.
    void refuses_python_objects_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("reason");
        // Each row names text that must appear in the reader's refusal, usually the opcode that
        // Python used for the value.
        QTest::newRow("class instance") << "collections.OrderedDict(a=1)" << 2 << "GLOBAL";
        QTest::newRow("class instance protocol 0") << "datetime.date(2020, 1, 1)" << 0 << "GLOBAL";
        QTest::newRow("function reference") << "len" << 4 << "STACK_GLOBAL";
        // The class reference is buried several levels deep inside a dict, so it must be refused
        // wherever a global appears, not only at the top.
        QTest::newRow("class in a description") << "{1: [['x', 1, 0, '', -1, 'little', False, collections.OrderedDict]]}" << 5 << "STACK_GLOBAL";
        QTest::newRow("set") << "{1, 2}" << 4 << "EMPTY_SET";
        QTest::newRow("frozenset") << "frozenset([1])" << 4 << "FROZENSET";
        // Before protocol 3, Python pickles bytes through a call on a global, hence GLOBAL as the
        // reason.
        QTest::newRow("bytes before protocol 3") << "b'x'" << 2 << "GLOBAL";
        QTest::newRow("bytearray before protocol 5") << "bytearray(b'x')" << 4 << "STACK_GLOBAL";
        // These structures contain themselves. The expected reason speaks of a value placed into
        // another container.
        QTest::newRow("recursive list") << "(lambda a: (a.append(a), a)[1])([])" << 2 << "placed into another";
        QTest::newRow("recursive dict") << "(lambda d: (d.update(me=[d]), d)[1])({})" << 4 << "placed into another";
    }
    void refuses_python_objects()
    {
        QFETCH(QString, expression);
        QFETCH(int, protocol);
        QFETCH(QString, reason);
        const std::optional<QByteArray> data = python_pickle(expression, protocol);
        QVERIFY(data);
        // If the reader accepted the pickle, the failure message shows "accepted: " and the repr
        // it built.
        const QByteArray text = refusal_text(*data);
        QVERIFY2(text.contains(reason.toUtf8()), text.constData());
    }

    void refuses_malformed_input_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "without STOP";
        QTest::newRow("nothing to return") << QByteArray("\x80\x02.") << "nothing to return";
        QTest::newRow("left over") << QByteArray("NN.") << "left over";
        QTest::newRow("protocol 6") << QByteArray("\x80\x06N.") << "protocol version 6";
        QTest::newRow("underflow") << QByteArray("a.") << "underflow";
        // The APPEND here must not reach past the MARK to the list below it. This counts as
        // underflow just like an empty stack does.
        QTest::newRow("underflow below mark") << QByteArray("](Na.") << "underflow";
        QTest::newRow("no mark") << QByteArray("]Ne.") << "no MARK";
        QTest::newRow("unmatched mark") << QByteArray("N(.") << "MARK without";
        QTest::newRow("bad memo index") << QByteArray("h\x05.") << "never stored";
        QTest::newRow("bad text memo index") << QByteArray("Ng-1\n.") << "invalid memo key";
        // The four length bytes claim about 2^31 characters. The length is checked against the
        // bytes that remain, so the refusal speaks of data ending early.
        QTest::newRow("absurd text length") << QByteArray("X\xff\xff\xff\x7f", 5) << "data ends before";
        QTest::newRow("absurd LONG4") << QByteArray("\x8b\xff\xff\xff\x7f", 5) << "data ends before";
        // The four length bytes are all ones, which as a signed 32-bit length is -1.
        QTest::newRow("negative LONG4") << QByteArray("\x8b\xff\xff\xff\xff", 5) << "negative LONG4";
        QTest::newRow("absurd 8-byte length") << QByteArray("\x8e\xff\xff\xff\xff\xff\xff\xff\xff", 9) << "data ends before";
        // The FRAME claims a length far beyond the bytes that follow.
        QTest::newRow("absurd frame") << QByteArray("\x80\x04\x95\x00\x00\x00\x00\x00\x00\x01\x00N.", 13) << "data ends before";
        // The pickle holds 100 nested empty lists joined by 99 appends. It is refused for depth,
        // not for its size.
        QTest::newRow("deep nesting") << QByteArray("\x80\x02") + QByteArray(100, ']') + QByteArray(99, 'a') + "." << "nested deeper";
        QTest::newRow("list key") << QByteArray("}]Ns.") << "unhashable";
        QTest::newRow("odd dict items") << QByteArray("(Nd.") << "odd number";
        QTest::newRow("bad integer text") << QByteArray("I12x\n.") << "invalid integer";
        // 5000 digits are refused with the same message as malformed digits.
        QTest::newRow("huge integer text") << "L" + QByteArray(5000, '9') + "L\n." << "invalid integer";
        QTest::newRow("unquoted STRING") << QByteArray("S'abc\n.") << "not quoted";
        QTest::newRow("invalid UTF-8") << QByteArray("X\x02\x00\x00\x00\xc3\x28.", 8) << "UTF-8";
        // The three bytes are the UTF-8 form of a surrogate code point, which strict UTF-8
        // decoding rejects.
        QTest::newRow("UTF-8 surrogate") << QByteArray("\x8c\x03\xed\xa0\x80.") << "UTF-8";
        QTest::newRow("out-of-band buffer") << QByteArray("\x80\x05\x97.") << "NEXT_BUFFER";
        QTest::newRow("persistent id") << QByteArray("NQ.") << "BINPERSID";
        QTest::newRow("extension") << QByteArray("\x82\x01.") << "EXT1";
        QTest::newRow("unknown opcode") << QByteArray("\xff.") << "unknown opcode 0xff";
        // Each level refers twice to the one below: 2^40 values from a few hundred bytes.
        QByteArray laughs("\x80\x02]q\x00K\x01a", 7);
        // Level i is a list that holds memo slot i-1 twice and is stored in slot i. Indexes 0 to
        // 40 fit the one-byte BINGET and BINPUT forms. Counting each reference as a separate
        // value, level 40 reaches 2^40 leaves.
        for (int i = 1; i <= 40; ++i)
            laughs += "](h" + QByteArray(1, char(i - 1)) + "h" + QByteArray(1, char(i - 1)) + "eq" + QByteArray(1, char(i));
        QTest::newRow("exponential sharing") << laughs + "." << "more than";
    }
    void refuses_malformed_input()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        const QByteArray text = refusal_text(data);
        // The reason must appear in the text. Otherwise the failure prints the whole text,
        // including any "accepted: " repr.
        QVERIFY2(text.contains(reason.toUtf8()), text.constData());
    }

    void refuses_every_truncation()
    {
        // Protocols 0, 2 and 4 cover the text opcodes, the binary ones and framing.
        for (int protocol : {0, 2, 4}) {
            const std::optional<QByteArray> data =
                python_pickle(QStringLiteral("{1: [('a', 2, 3.5, None, True, 'é' * 3, 2**70)]}"), protocol);
            QVERIFY(data && !data->isEmpty());
            (void)PickleReader::read(*data);
            // The full pickle was just read without throwing, so any failure here comes from the
            // cut. Every proper prefix, including the empty one, must be refused with text that
            // starts with "Invalid pickle".
            for (int n = 0; n < data->size(); ++n)
                QVERIFY2(refusal_text(data->left(n)).startsWith("Invalid pickle"),
                         qPrintable(QStringLiteral("protocol %1, first %2 bytes").arg(protocol).arg(n)));
        }
    }

    void python_reads_what_we_write_data()
    {
        QTest::addColumn<int>("protocol");
        // Testing starts at protocol 2 because the writer refuses protocol 1, as the last test
        // checks.
        for (int p = 2; p <= 5; ++p)
            QTest::addRow("protocol %d", p) << p;
    }
    void python_reads_what_we_write()
    {
        QFETCH(int, protocol);
        using V = PickleValue;
        V::Items numbers;
        // The values sit at the edges of the one-, two- and four-byte forms, plus the full qint64
        // range.
        for (qint64 n : {qint64(0), qint64(255), qint64(256), qint64(65535), qint64(65536), qint64(-1), qint64(INT32_MIN),
                         qint64(INT32_MAX) + 1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
            numbers << V::integer(n);
        // long_integer takes little-endian two's complement bytes, with the sign in the last byte.
        // A top byte of 0x7f keeps the value positive, and 0x80 makes it negative.
        numbers << V::long_integer(QByteArray(40, '\xff') + QByteArray(1, '\x7f'))  // 2^327 - 1
                << V::long_integer(QByteArray(300, '\0') + QByteArray(1, '\x80'));  // a negative of 301 bytes
        V::Items many;
        // The list of 2100 integers holds values below and above the one-byte limit.
        for (int i = 0; i < 2100; ++i)
            many << V::integer(i);
        V::Entries entries{{V::integer(7), V::list(numbers)},
                           {V::str(QStringLiteral("text \u00e4\u20ac\U0001d11e \\ ' \n")), V::str(QString(300, QLatin1Char('x')))},
                           {V::tuple({V::integer(1), V::str(QStringLiteral("k"))}), V::none()},
                           {V::str(QStringLiteral("floats")), V::list({V::floating(1.5), V::floating(-0.0), V::floating(1e300)})},
                           {V::str(QStringLiteral("consts")), V::tuple({V::boolean(true), V::boolean(false), V::none()})},
                           {V::str(QStringLiteral("tuples")), V::list({V::tuple({}), V::tuple({V::integer(1)}),
                                                                       V::tuple({V::integer(1), V::integer(2), V::integer(3), V::integer(4)})})},
                           {V::str(QStringLiteral("many")), V::list(many)},
                           {V::str(QStringLiteral("empty")), V::list({V::list({}), V::dict({}), V::str({})})}};
        // Bytes are gated at protocol 3 and bytearray at protocol 5, the same levels as in
        // rich_expression; the writer throws outside them.
        if (protocol >= 3)
            entries.append({V::str(QStringLiteral("bytes")), V::list({V::bytes(QByteArray("\x00\xff'\"", 4)), V::bytes(QByteArray(300, 'b'))})});
        if (protocol >= 5)
            entries.append({V::str(QStringLiteral("bytearray")), V::bytearray(QByteArray("\x01\x02"))});
        const V value = V::dict(entries);

        const QByteArray data = PickleWriter::write(value, protocol);
        const std::optional<QString> python_read = python_loads_repr(data);
        QVERIFY(python_read);
        // Python's reading is the actual text and the value's own repr is the expected one. Both
        // directions must format equal values alike.
        const QString difference = text_difference(*python_read, value.repr());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Reading its own output must give back a value that compares equal to the one written.
        QCOMPARE(PickleReader::read(data), value);
    }

    void writer_refuses_what_the_protocol_cannot_hold()
    {
        // Values a protocol cannot express make the writer throw std::invalid_argument: bytes
        // before 3, bytearray before 5, and any value at protocol 1.
        QVERIFY_EXCEPTION_THROWN(PickleWriter::write(PickleValue::bytes("x"), 2), std::invalid_argument);
        QVERIFY_EXCEPTION_THROWN(PickleWriter::write(PickleValue::bytearray("x"), 4), std::invalid_argument);
        QVERIFY_EXCEPTION_THROWN(PickleWriter::write(PickleValue::none(), 1), std::invalid_argument);
        // The result is 71 nested lists, one empty list inside 70 wrappers, written with the
        // default protocol and refused for depth.
        PickleValue deep = PickleValue::list({});
        for (int i = 0; i < 70; ++i)
            deep = PickleValue::list({deep});
        QVERIFY_EXCEPTION_THROWN(PickleWriter::write(deep), std::invalid_argument);
    }
};

// QTEST_GUILESS_MAIN creates only a core application, which is enough because these tests show no
// widgets.
QTEST_GUILESS_MAIN(TestPickle)
#include "tst_pickle.moc"
