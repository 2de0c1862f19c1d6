/*
 * Tests the watch windows' IoFilter by feeding it text and noted changes and asking whether a name
 * passes at a given time. Plain text matches as a trimmed, case-insensitive substring; a leading
 * slash makes the rest a regular expression, and one that fails to compile hides nothing. The
 * changed-only mode adds a time window on top of the text condition.
 */
#include "watch/IoFilter.h"

#include <QtTest>

// The find filter of the watch windows, without widgets.
class TestIoFilter : public QObject {
    Q_OBJECT

private slots:
    void matches_names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty shows all") << "" << "core_led" << true;
        QTest::newRow("substring") << "val" << "InputValue_1" << true;
        QTest::newRow("substring, any case") << "INPUTvalue" << "InputValue_1" << true;
        QTest::newRow("substring missing") << "relay" << "InputValue_1" << false;
        QTest::newRow("spaces around ignored") << " led " << "core_led" << true;
        // After the slash, ^ and $ bind the pattern to the whole name, so "O_12" fails where "O_7"
        // passes.
        QTest::newRow("regex anchored") << "/^O_\\d$" << "O_7" << true;
        QTest::newRow("regex anchored, too long") << "/^O_\\d$" << "O_12" << false;
        QTest::newRow("regex alternatives") << "/status|led" << "core_led" << true;
        QTest::newRow("a lone slash shows all") << "/" << "gw_name" << true;
        QTest::newRow("slash inside is a substring") << "a/b" << "a/b_in" << true;
        // A pattern that cannot compile leaves every row visible rather than hiding them all.
        QTest::newRow("broken regex narrows nothing") << "/([" << "gw_name" << true;
    }
    void matches_names()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        IoFilter filter;
        filter.set_text(text);
        // Changed-only mode is never switched on here, so the time argument 0 plays no part.
        QCOMPARE(filter.accepts(name, 0), accepted);
    }

    void a_broken_regex_is_reported_not_applied()
    {
        IoFilter filter;
        filter.set_text(QStringLiteral("/ab(c"));
        QVERIFY(!filter.is_valid());
        QVERIFY(filter.error().contains(QLatin1String("character")));
        // An invalid pattern leaves the filter inactive, which fits the row where it accepts
        // everything.
        QVERIFY(!filter.is_active());
        filter.set_text(QStringLiteral("/abc"));
        QVERIFY(filter.is_valid());
        QVERIFY(filter.error().isEmpty());
        QVERIFY(filter.is_active());
    }

    // Only IOs whose value changed within the window pass, and they age out of it.
    void changed_only_keeps_recent_changes()
    {
        IoFilter filter;
        filter.set_changed_only(true);
        filter.set_changed_window(10000);
        QVERIFY(filter.is_active());
        filter.note_change(QStringLiteral("I_1"), 1000);
        filter.note_change(QStringLiteral("O_1"), 5000);
        // I_2 has no noted change, so it is hidden even at the moment O_1 changed.
        QVERIFY(!filter.accepts(QStringLiteral("I_2"), 5000));
        // I_1 changed at 1000: at 11000 its age is exactly the 10000 window and it passes, one
        // millisecond later it does not.
        QVERIFY(filter.accepts(QStringLiteral("I_1"), 11000));
        QVERIFY(!filter.accepts(QStringLiteral("I_1"), 11001));
        QVERIFY(filter.accepts(QStringLiteral("O_1"), 11001));
        // Both conditions at once: a recent change that the name does not match stays hidden.
        filter.set_text(QStringLiteral("I_"));
        QVERIFY(!filter.accepts(QStringLiteral("O_1"), 6000));
        QVERIFY(filter.accepts(QStringLiteral("I_1"), 6000));
        // Forgetting the changes hides I_1 even inside its window.
        filter.clear_changes();
        QVERIFY(!filter.accepts(QStringLiteral("I_1"), 6000));
    }
};

QTEST_GUILESS_MAIN(TestIoFilter)
#include "tst_iofilter.moc"
