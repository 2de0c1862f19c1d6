// Trace setup files: what is saved reads back the same, and what is not a setup of ours is
// refused with a message that says where, duplicate keys included.
#include "watch/TraceSetup.h"

#include <QTemporaryDir>
#include <QtTest>

class TestTraceSetup : public QObject {
    Q_OBJECT

    static QByteArray with(const QByteArray &ios, const QByteArray &rest = {})
    {
        // Builds a setup whose "ios" array is given and whose extra keys are pasted after
        // "window_s", so each rest must begin with a comma. A rest that names window_s again gives
        // a duplicate key.
        return "{\"format\": \"pellicon-trace-setup\", \"version\": 1, \"ios\": " + ios + ", \"window_s\": 10" + rest + "}";
    }

private slots:
    void saved_setup_reads_back()
    {
        TraceSetup setup;
        // Two entries: a hexadecimal one with a y range whose low bound is negative, and a decimal
        // one with no range.
        setup.ios = {{32, QStringLiteral("InputValue_1"), DisplayFormat::Hexadecimal, std::make_pair(-0.1, 1e6)},
                     {31, QStringLiteral("I_1"), DisplayFormat::Decimal, std::nullopt}};
        setup.window_s = 300;
        // The trigger's io 1 is the second entry, since indexes count from 0, as the "trigger io
        // outside" row shows with a single entry.
        setup.trigger = TraceSetup::Trigger{1, TraceTrigger::Condition::Crosses, -2.25, 150, 4000, true};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setup.json"));
        setup.save(path);
        // Saving through a file must give back a setup equal to the one saved, trigger included.
        QCOMPARE(TraceSetup::load(path), setup);
        // Without a trigger, the round trip through JSON in memory must also hold.
        setup.trigger.reset();
        QCOMPARE(TraceSetup::from_json(setup.to_json()), setup);
    }

    void bad_file_is_refused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // One valid entry, which the rows below pair with a single bad key or trigger field.
        const QByteArray io = "[{\"device\": 1, \"io\": \"a\"}]";
        // An empty expected message matches any text, so these rows check only that the input is
        // refused with some message.
        QTest::newRow("no JSON") << QByteArray("{") << QString();
        QTest::newRow("another file") << QByteArray("{\"format\": \"pellicon-watch-list\", \"version\": 1}") << "no trace setup";
        QTest::newRow("later version") << QByteArray("{\"format\": \"pellicon-trace-setup\", \"version\": 2}") << "version 2";
        // window_s appears twice: once at 10 from the helper and again at 20.
        QTest::newRow("duplicate key") << with(io, ", \"window_s\": 20") << QString();
        QTest::newRow("unknown key") << with(io, ", \"colour\": 1") << "unknown key 'colour'";
        // replace changes the temporary that with() returns, so only window_s's value differs from
        // a valid setup.
        QTest::newRow("window 0") << with(io).replace("\"window_s\": 10", "\"window_s\": 0") << "'window_s'";
        QTest::newRow("window not whole") << with(io).replace("\"window_s\": 10", "\"window_s\": 1.5") << "'window_s'";
        QTest::newRow("io no object") << with("[1]") << "I/O 1 is no object";
        QTest::newRow("io unnamed") << with("[{\"device\": 1, \"io\": \"\"}]") << "I/O 1 names no I/O";
        QTest::newRow("io twice") << with("[{\"device\": 1, \"io\": \"a\"}, {\"device\": 1, \"io\": \"a\"}]") << "twice";
        QTest::newRow("unknown format") << with("[{\"device\": 1, \"io\": \"a\", \"shown_as\": \"octal\"}]") << "format";
        QTest::newRow("y range one bound") << with("[{\"device\": 1, \"io\": \"a\", \"y_low\": 0}]") << "must both be numbers";
        QTest::newRow("y range text") << with("[{\"device\": 1, \"io\": \"a\", \"y_low\": 0, \"y_high\": \"9\"}]") << "must both be numbers";
        // Equal bounds are refused, so y_low must be strictly below y_high.
        QTest::newRow("y range reversed") << with("[{\"device\": 1, \"io\": \"a\", \"y_low\": 5, \"y_high\": 5}]") << "must be below";
        QByteArray many = "[";
        // The names x0 to x16 all differ, so only the count of 17 can be refused, never a name
        // given twice.
        for (int i = 0; i < 17; ++i)
            many += QByteArray(i ? "," : "") + "{\"device\": 1, \"io\": \"x" + QByteArray::number(i) + "\"}";
        QTest::newRow("17 I/Os") << with(many + "]") << "at most 16";
        // A valid trigger on entry 0; each row below copies it and replaces one field, so the
        // message names that field.
        const QByteArray trigger = ", \"trigger\": {\"io\": 0, \"condition\": \"rises\", \"level\": 1, \"pre_ms\": 0, \"length_ms\": 10, \"repeat\": false}";
        // The trigger is valid in itself, but the "ios" list is empty.
        QTest::newRow("trigger on no I/O") << with("[]", trigger) << "no I/O to watch";
        // Only the copy of the trigger is changed, so the entry's own "io" text stays. With one
        // entry, index 1 lies outside.
        QTest::newRow("trigger io outside") << with(io, QByteArray(trigger).replace("\"io\": 0", "\"io\": 1")) << "'io'";
        QTest::newRow("trigger condition") << with(io, QByteArray(trigger).replace("rises", "wobbles")) << "'condition'";
        QTest::newRow("trigger level text") << with(io, QByteArray(trigger).replace("\"level\": 1", "\"level\": \"1\"")) << "'level'";
        QTest::newRow("trigger capture too long") << with(io, QByteArray(trigger).replace("\"length_ms\": 10", "\"length_ms\": 1e12"))
                                                  << "'length_ms'";
        // repeat must be a JSON boolean; the number 0 is refused.
        QTest::newRow("trigger repeat") << with(io, QByteArray(trigger).replace("false", "0")) << "'repeat'";
    }

    void bad_file_is_refused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        try {
            TraceSetup::from_json(json);
            // Reached only when from_json returns without throwing.
            QFAIL("accepted");
        } catch (const TraceSetupError &e) {
            QVERIFY(!e.text().isEmpty());
            // On a mismatch the actual text is printed.
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }
};

QTEST_APPLESS_MAIN(TestTraceSetup)
#include "tst_tracesetup.moc"
