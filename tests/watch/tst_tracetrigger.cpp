// The fast trace's trigger on tables of samples: the conditions, the pre-trigger buffer, the
// capture length, single and repeated capture, and gaps that never trigger.
#include "watch/TraceTrigger.h"

#include <QtTest>

#include <cmath>

using Condition = TraceTrigger::Condition;
// Lets Condition be a column type in condition_data.
Q_DECLARE_METATYPE(Condition)

namespace {

// One column every 10 ms from t = 1000, trace 0 holding the value; NaN: no value.
std::vector<TrendBuffer::Column> columns(const QVector<double> &values)
{
    std::vector<TrendBuffer::Column> out;
    for (int i = 0; i < values.size(); ++i) {
        TrendBuffer::Column c;
        // Index i is at 1000 + 10·i, so the fifth value (i = 4) lies at 1040.
        c.time_ms = 1000 + 10 * i;
        if (!std::isnan(values[i])) {
            c.values[0] = values[i];
            // A NaN leaves the column as constructed, without this mark. That is how the gap rows
            // feed a column with no value.
            c.present = 1;
        }
        out.push_back(c);
    }
    return out;
}

// "trigger@first..last" of each capture.
QStringList run(const TraceTrigger::Setup &setup, const QVector<double> &values)
{
    TraceTrigger trigger(setup);
    for (const TrendBuffer::Column &c : columns(values))
        trigger.feed(c);
    QStringList seen;
    for (const TraceTrigger::Capture &capture : trigger.take())
        seen << QStringLiteral("%1@%2..%3").arg(capture.trigger_ms).arg(capture.columns.front().time_ms).arg(capture.columns.back().time_ms);
    return seen;
}

}  // namespace

class TestTraceTrigger : public QObject {
    Q_OBJECT

private slots:
    void condition_data()
    {
        QTest::addColumn<Condition>("condition");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("met");
        const double level = 5;
        // This only names the level: condition() passes the literal 5 to met.
        Q_UNUSED(level)
        QTest::newRow("rises through") << Condition::Rises << 4.0 << 6.0 << true;
        QTest::newRow("rises onto the level") << Condition::Rises << 4.0 << 5.0 << true;
        // Reaching the level from below counts, but leaving it upward does not: Rises needs before
        // < 5 and now ≥ 5.
        QTest::newRow("rises from the level") << Condition::Rises << 5.0 << 6.0 << false;
        QTest::newRow("rises but stays below") << Condition::Rises << 3.0 << 4.0 << false;
        QTest::newRow("rises: falling") << Condition::Rises << 6.0 << 4.0 << false;
        QTest::newRow("falls through") << Condition::Falls << 6.0 << 4.0 << true;
        QTest::newRow("falls onto the level") << Condition::Falls << 6.0 << 5.0 << true;
        QTest::newRow("falls: rising") << Condition::Falls << 4.0 << 6.0 << false;
        QTest::newRow("crosses up") << Condition::Crosses << 4.0 << 6.0 << true;
        QTest::newRow("crosses down") << Condition::Crosses << 6.0 << 4.0 << true;
        QTest::newRow("crosses: stays above") << Condition::Crosses << 6.0 << 7.0 << false;
        QTest::newRow("equals: becomes") << Condition::Equals << 4.0 << 5.0 << true;
        QTest::newRow("equals: stays") << Condition::Equals << 5.0 << 5.0 << false;
        // The comparison is exact, so 5.000001 does not equal 5.
        QTest::newRow("equals: near") << Condition::Equals << 4.0 << 5.000001 << false;
    }

    void condition()
    {
        QFETCH(Condition, condition);
        QFETCH(double, before);
        QFETCH(double, now);
        QFETCH(bool, met);
        QCOMPARE(TraceTrigger::met(condition, 5, before, now), met);
    }

    void capture_data()
    {
        const double gap = std::nan("");
        QTest::addColumn<int>("condition");
        QTest::addColumn<qint64>("pre_ms");
        QTest::addColumn<qint64>("length_ms");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<QStringList>("captures");
        // A bit rising at 1040: 20 ms before it, 30 ms from it.
        QTest::newRow("single rise") << int(Condition::Rises) << qint64(20) << qint64(30) << false
                                     << QVector<double>{0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1}
                                     << QStringList{"1040@1020..1070"};
        // The second capture triggers at 1090, but its pre-trigger part starts at 1080, not 1070.
        // 1070 already belongs to the first capture, so captures do not overlap.
        QTest::newRow("repeated rise") << int(Condition::Rises) << qint64(20) << qint64(30) << true
                                       << QVector<double>{0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1}
                                       << QStringList{"1040@1020..1070", "1090@1080..1120"};
        // The fall at 1010 asks for 1000 ms before it, but only 1000 is held, so the capture
        // starts there and ends at 1010 + 10.
        QTest::newRow("trigger at once, no history before") << int(Condition::Falls) << qint64(1000) << qint64(10) << false
                                                            << QVector<double>{1, 0, 0, 0} << QStringList{"1010@1000..1020"};
        // The rise at 1010 needs columns up to 1110. The feed stops at 1020, so take() gives
        // nothing.
        QTest::newRow("capture not yet complete") << int(Condition::Rises) << qint64(0) << qint64(100) << false
                                                  << QVector<double>{0, 1, 1} << QStringList{};
        QTest::newRow("a gap never triggers") << int(Condition::Rises) << qint64(0) << qint64(10) << false
                                              << QVector<double>{0, gap, 1, 1, 0, 1, 1} << QStringList{"1050@1050..1060"};
        QTest::newRow("equals") << int(Condition::Equals) << qint64(10) << qint64(0) << true
                                << QVector<double>{3, 4, 2, 4, 4} << QStringList{"1010@1000..1010", "1030@1020..1030"};
        QTest::newRow("no pre-trigger part") << int(Condition::Crosses) << qint64(0) << qint64(0) << true
                                             << QVector<double>{0, 1, 0} << QStringList{"1010@1010..1010", "1020@1020..1020"};
    }

    void capture()
    {
        QFETCH(int, condition);
        QFETCH(qint64, pre_ms);
        QFETCH(qint64, length_ms);
        QFETCH(bool, repeat);
        QFETCH(QVector<double>, values);
        QFETCH(QStringList, captures);
        TraceTrigger::Setup setup;
        setup.condition = Condition(condition);
        // Equals is tested against 4. The other conditions use 0.5, which lies between the 0 and 1
        // of the bit rows.
        setup.level = condition == int(Condition::Equals) ? 4 : 0.5;
        setup.pre_ms = pre_ms;
        setup.length_ms = length_ms;
        setup.repeat = repeat;
        QCOMPARE(run(setup, values), captures);
    }

    // A single capture waits, done, until armed again; a capture asked to run for hours still
    // ends at its bound.
    void single_capture_rearms_and_stays_bounded()
    {
        // Condition, level and pre_ms keep Setup's defaults; only the length is set.
        TraceTrigger::Setup setup;
        setup.length_ms = 20;
        TraceTrigger trigger(setup);
        for (const TrendBuffer::Column &c : columns({0, 1, 1, 1, 0, 1}))
            trigger.feed(c);
        // The capture from the rise at 1010 ended at 1030. The later rise at 1050 is ignored while
        // the trigger is Done.
        QCOMPARE(trigger.state(), TraceTrigger::State::Done);
        QCOMPARE(trigger.take().size(), size_t(1));
        trigger.rearm();
        // After rearm, times start again at 1000, earlier than those already fed, and a new
        // capture is still taken.
        for (const TrendBuffer::Column &c : columns({0, 1, 1, 1}))
            trigger.feed(c);
        QCOMPARE(trigger.take().size(), size_t(1));

        // Half the maximum, so adding this length to a time cannot overflow qint64.
        setup.length_ms = std::numeric_limits<qint64>::max() / 2;
        TraceTrigger endless(setup);
        TrendBuffer::Column c;
        c.present = 1;
        bool ended = false;
        // The rise comes at the second column. Feeding stops as soon as feed() reports a finished
        // capture, within MAX_COLUMNS + 2 columns.
        for (size_t i = 0; i < TraceTrigger::MAX_COLUMNS + 2 && !ended; ++i) {
            c.time_ms = qint64(i);
            c.values[0] = i == 0 ? 0 : 1;
            ended = endless.feed(c);
        }
        QVERIFY(ended);
        // The capture is cut at MAX_COLUMNS columns, whatever length was asked for.
        QCOMPARE(endless.take().front().columns.size(), TraceTrigger::MAX_COLUMNS);
    }
};

QTEST_APPLESS_MAIN(TestTraceTrigger)
#include "tst_tracetrigger.moc"
