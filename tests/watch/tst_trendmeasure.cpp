// Measuring on a trend without widgets: what the traces read at the cursors A and B (gaps and
// missing values said as such), the differences in each trace's format, and the scales beside
// the lanes with their fixed ranges.
#include "support/IoEntries.h"

#include "watch/TrendBuffer.h"
#include "watch/TrendCursors.h"
#include "watch/TrendLaneScale.h"

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

using test_io::entry;

RowSettings shown_as(const IoEntry &e, DisplayFormat format)
{
    RowSettings row = RowSettings::from_entry(e);
    row.format = format;
    return row;
}

// Traces over a 16-byte image: a signed word at 0, a bit at byte 2, a float at 4 and a word at 8
// shown in hexadecimal; each pass sets them from one number.
struct Fixture {
    TrendBuffer buffer;
    QVector<IoEntry> entries = {entry(QStringLiteral("word"), 0, 2, -1, true), entry(QStringLiteral("bit"), 2, 1, 0),
                                entry(QStringLiteral("float"), 4, 4), entry(QStringLiteral("hex"), 8, 2)};
    QVector<RowSettings> rows = {shown_as(entries[0], DisplayFormat::Decimal), shown_as(entries[1], DisplayFormat::Decimal),
                                 shown_as(entries[2], DisplayFormat::Float), shown_as(entries[3], DisplayFormat::Hexadecimal)};

    Fixture()
    {
        for (int i = 0; i < entries.size(); ++i)
            buffer.add_trace(1, entries[i], rows[i]);
    }
    void pass(qint64 time_ms, int n)
    {
        QByteArray image(16, '\0');
        const qint16 word = qint16(n);
        std::memcpy(image.data(), &word, 2);
        image[2] = char(n & 1);
        const float f = float(n) / 4;
        std::memcpy(image.data() + 4, &f, 4);
        const quint16 hex = quint16(n * 16);
        std::memcpy(image.data() + 8, &hex, 2);
        buffer.add_pass(time_ms, ProcessImage(image), [this](int, const QString &name) {
            for (int i = 0; i < entries.size(); ++i)
                if (entries[i].name == name)
                    return TrendBuffer::Source{&entries[i], &rows[i]};
            return TrendBuffer::Source{};
        });
    }
};

using State = TrendCursors::Reading::State;

}  // namespace

class TestTrendMeasure : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }  // the texts checked are in C form

    // Each trace reads the value standing at a cursor as its row shows it; before the first
    // sample, in a gap and after a trace's IO went missing there is none, and the reading says
    // which; the difference only where both cursors have a number.
    void cursors_read_values_and_say_why_not()
    {
        Fixture f;
        f.pass(1000, 3);
        f.pass(2000, 10);
        f.buffer.add_gap(2500, TrendBuffer::Gap::NoAnswer);
        f.pass(3000, -2);
        TrendCursors cursors;
        QVERIFY(!cursors.any());
        cursors.set(TrendCursors::Which::A, 1500);
        cursors.set(TrendCursors::Which::B, 3200);
        QCOMPARE(cursors.delta_ms(), std::optional<qint64>(1700));

        const TrendCursors::Row word = cursors.row(f.buffer, 0);
        QCOMPARE(word.a.state, State::Value);
        QCOMPARE(word.a.text, QStringLiteral("3"));
        QCOMPARE(word.b.text, QStringLiteral("-2"));
        QCOMPARE(word.delta, QStringLiteral("-5"));
        QCOMPARE(cursors.row(f.buffer, 1).delta, QStringLiteral("-1"));  // bit 1 to 0
        QCOMPARE(cursors.row(f.buffer, 2).a.text, QStringLiteral("0.75"));
        QCOMPARE(cursors.row(f.buffer, 2).delta, QStringLiteral("-1.25"));
        QCOMPARE(cursors.row(f.buffer, 3).a.text, QStringLiteral("0x0030"));
        QCOMPARE(cursors.row(f.buffer, 3).delta, QStringLiteral("+0xFFB0"));  // 0x0030 to 0xFFE0: unsigned

        const struct {
            qint64 at;
            State state;
        } cases[] = {{999, State::NoValue}, {1000, State::Value}, {2499, State::Value}, {2500, State::Gap}, {2999, State::Gap},
                     {3000, State::Value}, {99'000, State::Value}};
        for (const auto &c : cases) {
            const TrendCursors::Reading reading = TrendCursors::read(f.buffer, 0, c.at);
            QVERIFY2(reading.state == c.state, qPrintable(QString::number(c.at)));
            QCOMPARE(reading.value.has_value(), c.state == State::Value);
            QVERIFY(!reading.text.isEmpty());
        }
        QCOMPARE(TrendCursors::read(f.buffer, 0, 2600).text, QStringLiteral("gap"));
        QCOMPARE(TrendCursors::read(f.buffer, 0, 10).text, QStringLiteral("no value"));

        // An IO that left the configuration: its samples from then on have no value.
        f.entries[0].name = QStringLiteral("renamed");
        f.pass(4000, 7);
        cursors.set(TrendCursors::Which::B, 4000);
        QCOMPARE(cursors.row(f.buffer, 0).b.state, State::NoValue);
        QVERIFY(cursors.row(f.buffer, 0).delta.isEmpty());
        QCOMPARE(cursors.row(f.buffer, 1).delta, QStringLiteral("0"));

        cursors.set(TrendCursors::Which::A, std::nullopt);
        QVERIFY(!cursors.delta_ms());
        QVERIFY(cursors.row(f.buffer, 1).delta.isEmpty());
        cursors.clear();
        QVERIFY(!cursors.any());
    }

    // A press takes the nearer cursor within reach, else none.
    void nearest_cursor_is_taken()
    {
        TrendCursors cursors;
        QVERIFY(!cursors.nearest(100, 50));
        cursors.set(TrendCursors::Which::A, 100);
        cursors.set(TrendCursors::Which::B, 200);
        QCOMPARE(cursors.nearest(140, 50), std::optional(TrendCursors::Which::A));
        QCOMPARE(cursors.nearest(160, 50), std::optional(TrendCursors::Which::B));
        QCOMPARE(cursors.nearest(251, 50), std::nullopt);
    }

    void differences_and_spans_read_well_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("bit");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimal") << int(DisplayFormat::Decimal) << false << 10.0 << 7.0 << QStringLiteral("-3");
        QTest::newRow("equal") << int(DisplayFormat::Decimal) << false << 7.0 << 7.0 << QStringLiteral("0");
        QTest::newRow("binary") << int(DisplayFormat::Binary) << false << 0.0 << 5.0 << QStringLiteral("+0b101");
        QTest::newRow("hex down") << int(DisplayFormat::Hexadecimal) << false << 255.0 << 0.0 << QStringLiteral("-0xFF");
        QTest::newRow("bit") << int(DisplayFormat::Decimal) << true << 0.0 << 1.0 << QStringLiteral("+1");
        QTest::newRow("float") << int(DisplayFormat::Float) << false << 0.1 << 0.35 << QStringLiteral("+0.25");
        QTest::newRow("float nan") << int(DisplayFormat::Float) << false << 0.0 << std::nan("") << QStringLiteral("nan");
        QTest::newRow("float inf") << int(DisplayFormat::Float) << false << 0.0 << -double(INFINITY) << QStringLiteral("-inf");
        QTest::newRow("huge integer") << int(DisplayFormat::Decimal) << false << -1e19 << 1e19 << QStringLiteral("+2e+19");
    }

    void differences_and_spans_read_well()
    {
        QFETCH(int, format);
        QFETCH(bool, bit);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(QString, text);
        TrendBuffer::Trace trace;
        trace.entry = bit ? entry(QStringLiteral("b"), 0, 1, 3) : entry(QStringLiteral("n"), 0, 4);
        trace.row = shown_as(trace.entry, DisplayFormat(format));
        QCOMPARE(TrendCursors::delta_text(trace, a, b), text);
    }

    void durations_read_well()
    {
        // In the user's locale.
        QCOMPARE(TrendCursors::duration_text(0), QStringLiteral("0 ms"));
        QCOMPARE(TrendCursors::duration_text(-750), QStringLiteral("-750 ms"));
        QCOMPARE(TrendCursors::duration_text(1250), QStringLiteral("1.250 s"));
        QCOMPARE(TrendCursors::duration_text(125'004), QStringLiteral("2 min 5.004 s"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(TrendCursors::duration_text(1250), QStringLiteral("1,250 s"));
        QLocale::setDefault(QLocale::c());
    }

    // The lanes' scales: top and foot values in the trace's format, a middle value where the
    // lane is tall enough, both bounds on one line where it is too short for two; a bit always
    // 0 and 1; a fixed range spans its lane whatever the values, which stay inside their lane.
    void lanes_have_scales()
    {
        Fixture f;
        f.pass(1000, 2);
        f.pass(2000, 10);
        const qint64 begin = 0, end = 2000;
        auto texts = [&](double lane_px) {
            QStringList out;
            for (const TrendLaneScale::Tick &tick : TrendLaneScale::ticks(f.buffer, begin, end, lane_px, 10))
                out << QStringLiteral("%1:%2").arg(tick.trace).arg(tick.text);
            return out;
        };
        QCOMPARE(texts(100), (QStringList{"0:10", "0:6", "0:2", "1:1", "1:0", "2:2.5", "2:1.5", "2:0.5", "3:0xA0", "3:0x60", "3:0x20"}));
        QCOMPARE(texts(30), (QStringList{"0:10", "0:2", "1:1", "1:0", "2:2.5", "2:0.5", "3:0xA0", "3:0x20"}));
        QCOMPARE(texts(20), (QStringList{"0:2 … 10", "1:0 … 1", "2:0.5 … 2.5", "3:0x20 … 0xA0"}));

        // Every tick lies in its own lane, tops below their ticks and feet above them.
        const int lanes = f.buffer.trace_count();
        for (const TrendLaneScale::Tick &tick : TrendLaneScale::ticks(f.buffer, begin, end, 100, 10)) {
            QVERIFY(tick.y > lanes - 1 - tick.trace && tick.y < lanes - tick.trace);
            if (tick.place == TrendLaneScale::Tick::Place::Below)
                QVERIFY(tick.y > lanes - 1 - tick.trace + 0.5);
        }

        QVERIFY(!f.buffer.set_y_range(0, std::make_pair(5.0, 5.0)));
        QVERIFY(!f.buffer.set_y_range(0, std::make_pair(0.0, INFINITY)));
        QVERIFY(!f.buffer.set_y_range(9, std::make_pair(0.0, 1.0)));
        QVERIFY(!f.buffer.set_y_range(1, std::make_pair(0.0, 5.0)));  // a bit stays 0 to 1
        QVERIFY(f.buffer.set_y_range(0, std::make_pair(-100.0, 100.0)));
        QCOMPARE(TrendLaneScale::range(f.buffer, 0, begin, end), std::make_pair(-100.0, 100.0));
        QCOMPARE(texts(30).mid(0, 2), (QStringList{"0:100", "0:-100"}));
        // Beyond the fixed range a value stays at its lane's edge.
        QCOMPARE(TrendLaneScale::lane_y(4, 0, 1000, -100, 100), 4.0);
        QCOMPARE(TrendLaneScale::lane_y(4, 0, -1000, -100, 100), 3.0);
        QCOMPARE(TrendLaneScale::lane_y(4, 0, 0, -100, 100), 3.5);
        QVERIFY(f.buffer.set_y_range(0, std::nullopt));
        QCOMPARE(TrendLaneScale::range(f.buffer, 0, begin, end), std::make_pair(2.0, 10.0));

        // A trace with nothing in view has no scale; one that held still shows its one value.
        TrendBuffer still;
        const IoEntry level = entry(QStringLiteral("level"), 0, 1);
        still.add_trace(1, level, RowSettings::from_entry(level));
        QVERIFY(TrendLaneScale::ticks(still, begin, end, 100, 10).isEmpty());
        still.add_pass(1000, ProcessImage(QByteArray(4, '\x07')), [&](int, const QString &) {
            return TrendBuffer::Source{&still.trace(0).entry, &still.trace(0).row};
        });
        const QVector<TrendLaneScale::Tick> one = TrendLaneScale::ticks(still, begin, end, 100, 10);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].text, QStringLiteral("7"));
    }

    void typed_bounds_are_read()
    {
        QCOMPARE(TrendLaneScale::parse_value(QStringLiteral(" -2.5 ")), std::optional(-2.5));
        QCOMPARE(TrendLaneScale::parse_value(QStringLiteral("0x1F")), std::optional(31.0));
        QCOMPARE(TrendLaneScale::parse_value(QStringLiteral("-0b1_01")), std::optional(-5.0));
        QCOMPARE(TrendLaneScale::parse_value(QStringLiteral("1e3")), std::optional(1000.0));
        for (const char *bad : {"", "x", "0x", "0xZ", "inf", "nan", "1e999"})
            QVERIFY2(!TrendLaneScale::parse_value(QString::fromLatin1(bad)), bad);
    }
};

QTEST_APPLESS_MAIN(TestTrendMeasure)
#include "tst_trendmeasure.moc"
