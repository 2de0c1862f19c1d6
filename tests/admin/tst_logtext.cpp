/*
 * Checks the log viewer's reading of log text without widgets: the severity of each line and how
 * tracebacks join, time stamps and wanted times, removal of terminal escape sequences across
 * pieces, and searches by literal or regular expression. classify_all passes each line's result
 * into the next call, since a line's class depends on the one before. Searches run over one joined
 * text or over LogSearchText pieces with gaps in line numbers; they take a cancel flag and an
 * optional time limit, which the tests check through cancelled, out_of_time and gave_up.
 */
#include "admin/LogQuery.h"
#include "admin/LogSearch.h"
#include "admin/LogSearchText.h"
#include "admin/LogSeverity.h"
#include "admin/LogTextCleaner.h"
#include "admin/LogTime.h"

#include <QElapsedTimer>
#include <QtTest>

// The log viewer's reading of log text, without widgets: levels, time stamps, escapes, search.
class TestLogText : public QObject {
    Q_OBJECT

    using Line = LogSeverity::Line;

    static QList<Line> classify_all(const QStringList &lines)
    {
        // Starts from a default Line and feeds each result into the next call, so a traceback can
        // carry on from line to line.
        QList<Line> result;
        Line previous;
        for (const QString &line : lines) {
            previous = LogSeverity::classify(line, previous);
            result << previous;
        }
        return result;
    }

    // Uses the same separator that is passed to LogSearch::run.
    static QString lines_text(const QStringList &lines) { return lines.join(QChar::ParagraphSeparator); }

private slots:
    void severity_of_record_formats_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("severity");
        const auto row = [](const char *name, const char *line, Severity severity) {
            // The severity is stored as an int, so the column needs no registered enum type.
            QTest::newRow(name) << QString::fromUtf8(line) << static_cast<int>(severity);
        };
        // Levels are recognised in upper case near the start of a record. A level word inside the
        // message, lower case, an unknown bracket word or a level far along the line gives None.
        row("service record", "2026-12-16 03:12:00 [ERROR   ] kelmond: PLC program stopped", Severity::Error);
        row("service warning", "2026-12-16 03:12:00 [WARNING ] low memory", Severity::Warning);
        row("service info with name", "2026-12-16 03:12:00 [INFO    ] ssh_tunneling started", Severity::Info);
        row("emulator record", "2026-12-16 18:00:00 [INFO] kelmond: cycle 4", Severity::Info);
        row("python default", "CRITICAL:root:out of range", Severity::Critical);
        row("level behind stamp", "2026-12-16 03:12:00,123 WARNING something", Severity::Warning);
        row("dashed", "2026-12-16 03:12:00,123 - plc - ERROR - broken", Severity::Error);
        row("plain print", "counter=12", Severity::None);
        row("level word in the message", "2026-12-16 03:12:00 value ok, no ERROR seen", Severity::None);
        row("lower case is text", "error: not a record", Severity::None);
        row("unknown bracket", "[ERRORS] x", Severity::None);
        row("far behind the head",
            "2026-12-16 03:12:00 a long message text that goes on and on and on and on and on and [ERROR]", Severity::None);
    }

    void severity_of_record_formats()
    {
        QFETCH(QString, line);
        QFETCH(int, severity);
        QCOMPARE(static_cast<int>(LogSeverity::classify(line, Line()).severity), severity);
    }

    // A traceback is one error from its first line to its exception line, joined to the error
    // record above it and to the traceback it is chained to; the line after it is its own.
    void traceback_is_one_block()
    {
        const QStringList lines{
            QStringLiteral("2026-12-16 03:12:00 [INFO    ] starting"),
            QStringLiteral("Traceback (most recent call last):"),
            QStringLiteral("  File \"/var/lib/plc/program.py\", line 3, in <module>"),
            QStringLiteral("    main()"),
            QStringLiteral("KeyError: 'x'"),
            QString(),
            QStringLiteral("During handling of the above exception, another exception occurred:"),
            QString(),
            QStringLiteral("Traceback (most recent call last):"),
            QStringLiteral("  File \"x.py\", line 1"),
            QStringLiteral("ValueError: y"),
            QStringLiteral("counter=1"),
            QStringLiteral("2026-12-16 03:12:01 [ERROR   ] Exception in cycle"),
            QStringLiteral("Traceback (most recent call last):"),
            QStringLiteral("  File \"x.py\", line 1"),
            QStringLiteral("RuntimeError"),
            QString(),
        };
        const QList<Line> got = classify_all(lines);
        QList<int> errors_counted;
        for (int i = 0; i < got.size(); ++i) {
            if (got[i].severity >= Severity::Error && !got[i].continuation)
                errors_counted << i;
        }
        QCOMPARE(errors_counted, (QList<int>{1, 12}));
        for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15})
            QVERIFY2(got[i].severity == Severity::Error && got[i].continuation, qPrintable(QString::number(i)));
        // counter=1 follows an exception line, so it starts a line of its own with no level.
        QCOMPARE(got[11].severity, Severity::None);
        QCOMPARE(got[16].severity, Severity::Error);  // the blank line behind a traceback joins it
        for (const Line &line : got)
            QCOMPARE(Line::unpack(line.packed()), line);
        QCOMPARE(Line::unpack(-1), Line());
    }

    void time_stamps_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("time");
        QTest::newRow("service") << QStringLiteral("2026-12-16 03:12:00 [ERROR   ] x") << QStringLiteral("2026-12-16 03:12:00");
        // Fractions are shown in milliseconds: .25 becomes .250.
        QTest::newRow("iso with fraction") << QStringLiteral("2026-12-16T03:12:00.25 x") << QStringLiteral("2026-12-16 03:12:00.250");
        QTest::newRow("comma millis, bracketed") << QStringLiteral("[2026-02-28 23:59:59,999] x") << QStringLiteral("2026-02-28 23:59:59.999");
        QTest::newRow("no stamp") << QStringLiteral("counter=1") << QString();
        // 30 February and hour 24 are refused rather than rolled over.
        QTest::newRow("bad date") << QStringLiteral("2026-02-30 10:00:00 x") << QString();
        QTest::newRow("bad hour") << QStringLiteral("2026-02-10 24:00:00 x") << QString();
        QTest::newRow("cut short") << QStringLiteral("2026-02-10 10:00") << QString();
        QTest::newRow("fraction without digits") << QStringLiteral("2026-02-10 10:00:00, x") << QString();
    }

    void time_stamps()
    {
        QFETCH(QString, line);
        QFETCH(QString, time);
        QCOMPARE(LogTime::to_text(LogTime::of_line(line)), time);
    }

    // A time without a date is the last such time at or before the newest line of the log.
    void wanted_times()
    {
        // The newest line's time, 02:00 on the 17th, against which bare times are resolved.
        const qint64 last = LogTime::of_line(u"2026-12-17 02:00:00");
        const auto resolved = [&](const char *text) {
            return LogTime::to_text(LogTime::resolve(LogTime::parse_wanted(QString::fromLatin1(text)), last));
        };
        // 01:30 is at or before 02:00, so it stays on the 17th; 03:12 is later, so the next test
        // line gets the 16th.
        QCOMPARE(resolved("01:30"), QStringLiteral("2026-12-17 01:30:00"));
        QCOMPARE(resolved(" 03:12 "), QStringLiteral("2026-12-16 03:12:00"));
        QCOMPARE(resolved("03:12:30.5"), QStringLiteral("2026-12-16 03:12:30.500"));
        // A time given with a date is taken as written.
        QCOMPARE(resolved("2026-12-01 03:12"), QStringLiteral("2026-12-01 03:12:00"));
        QCOMPARE(resolved("2026-12-01T03:12:07"), QStringLiteral("2026-12-01 03:12:07"));
        // Each string must fail; "10:00 pm" shows there is no 12-hour form.
        for (const char *bad : {"", "3", "25:00", "10:61", "2026-13-01 10:00", "10:00 pm", "yesterday"})
            QVERIFY2(!LogTime::parse_wanted(QString::fromLatin1(bad)).valid, bad);
        // Without a newest time, a bare time resolves to NONE.
        QCOMPARE(LogTime::resolve(LogTime::parse_wanted(QStringLiteral("10:00")), LogTime::NONE), LogTime::NONE);
    }

    // Escape sequences go, whole, also when cut between pieces; NUL shows as a picture.
    void cleaning_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("shown");
        const QString esc(QChar(0x1b));
        QTest::newRow("colours") << QStringList{esc + QStringLiteral("[1;31mERROR") + esc + QStringLiteral("[0m done")}
                                 << QStringLiteral("ERROR done");
        // The sequence is cut after ESC and inside its parameters; the cleaner holds the part
        // until it is complete.
        QTest::newRow("cut inside a sequence") << QStringList{QStringLiteral("a") + esc, QStringLiteral("[3"), QStringLiteral("8;5;12mb")}
                                               << QStringLiteral("ab");
        // Title sequences ended by BEL or by ESC backslash are both removed whole.
        QTest::newRow("window title") << QStringList{esc + QStringLiteral("]0;title\x07x ") + esc + QStringLiteral("]2;t") + esc + QStringLiteral("\\y")}
                                      << QStringLiteral("x y");
        // A character-set sequence and the one-character C1 form of CSI are removed too.
        QTest::newRow("charset and c1 csi") << QStringList{esc + QStringLiteral("(Bz") + QChar(0x9b) + QStringLiteral("2Kz")}
                                            << QStringLiteral("zz");
        // NUL shows as the U+2400 picture, and a CR at a piece end joins the LF of the next piece
        // into one newline.
        QTest::newRow("nul and crlf") << QStringList{QStringLiteral("a") + QChar(0) + QStringLiteral("b\r"), QStringLiteral("\nc")}
                                      << QStringLiteral("a\u2400b\nc");
        // Only the ESC goes when the following control byte cannot continue the sequence; the rest
        // is kept as text.
        QTest::newRow("escape then garbage") << QStringList{esc + QStringLiteral("[12\x01x")} << QStringLiteral("[12\x01x");
        // An over-long sequence is given up: the ESC goes, the 300 digits stay, and nothing is
        // left pending.
        QTest::newRow("endless sequence") << QStringList{esc + QStringLiteral("[") + QString(300, QLatin1Char('1')), QStringLiteral("x")}
                                          << QStringLiteral("[") + QString(300, QLatin1Char('1')) + QStringLiteral("x");
        QTest::newRow("0x16 and 0x19 are text") << QStringList{QStringLiteral("\x16\x19")} << QStringLiteral("\x16\x19");
    }

    void cleaning()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, shown);
        LogTextCleaner cleaner;
        QString out;
        for (const QString &piece : pieces)
            out += cleaner.clean(piece);
        QCOMPARE(out, shown);
        QCOMPARE(cleaner.pending(), 0);
    }

    void queries_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<bool>("match_case");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<int>("matches");
        QTest::newRow("literal, any case") << QStringLiteral("error") << false << false << QList<int>{0, 2, 3} << 4;
        QTest::newRow("literal, case") << QStringLiteral("ERROR") << false << true << QList<int>{0, 3} << 3;
        QTest::newRow("literal with specials") << QStringLiteral("a.b(") << false << false << QList<int>{4} << 1;
        QTest::newRow("literal folds beyond ASCII") << QStringLiteral("STÖRUNG") << false << false << QList<int>{5} << 1;
        // "(*" is matched as plain text, so nothing in the log contains it.
        QTest::newRow("literal looks like a verb") << QStringLiteral("(*") << false << false << QList<int>{} << 0;
        QTest::newRow("regex anchors per line") << QStringLiteral("^E\\w+") << true << true << QList<int>{3} << 1;
        QTest::newRow("regex end of line") << QStringLiteral("\\d$") << true << false << QList<int>{1, 4} << 2;
        QTest::newRow("regex does not span lines") << QStringLiteral("two\\s+three") << true << false << QList<int>{} << 0;
        // x* matches empty everywhere; only the number of lines is compared in the else branch.
        QTest::newRow("empty matches count once a place") << QStringLiteral("x*") << true << false << QList<int>{0, 1, 2, 3, 4, 5} << 0;
        QTest::newRow("regex folds beyond ASCII") << QStringLiteral("st.rung$") << true << false << QList<int>{5} << 1;
    }

    void queries()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, regex);
        QFETCH(bool, match_case);
        QFETCH(QList<int>, lines);
        QFETCH(int, matches);
        const QStringList log{QStringLiteral("[ERROR] one two"), QStringLiteral("three 1"), QStringLiteral("an error"),
                              QStringLiteral("ERROR ERROR"), QStringLiteral("a.b(c) 2"), QStringLiteral("Störung")};
        const LogQuery query({pattern, regex, match_case});
        QVERIFY(query.valid());
        const std::atomic_bool cancel{false};
        const LogSearch::Result result = LogSearch::run(lines_text(log), QChar::ParagraphSeparator, query, cancel);
        QCOMPARE(result.line_count, log.size());
        if (pattern != QStringLiteral("x*")) {
            QCOMPARE(QList<int>(result.lines.begin(), result.lines.end()), lines);
            QCOMPARE(result.matches, qint64(matches));
        } else {
            QCOMPARE(int(result.lines.size()), log.size());  // an empty match is a match of every line
        }
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(query.matches(log[i]), std::find(result.lines.begin(), result.lines.end(), i) != result.lines.end());
    }

    // The pane's lines in pieces, copied as they arrive, with gaps where the pane dropped lines
    // before they were copied: every match is found under the pane's own line number.
    void search_over_pieces()
    {
        LogSearchText text;
        // A third of PIECE_CHARS, so three long lines nearly fill a piece.
        const QString long_line(LogSearchText::PIECE_CHARS / 3, QLatin1Char('x'));
        for (qint64 line = 10; line < 20; ++line)
            text.append(line, line % 4 == 0 ? QStringLiteral("hit %1").arg(line) : long_line);
        // The jump from 19 to 30 is a gap that starts a new piece.
        text.append(30, QStringLiteral("a hit after a gap"));
        text.append(31, QStringLiteral("hit, hit"));
        QCOMPARE(text.end_line(), qint64(32));
        QCOMPARE(int(text.pieces().size()), 4);  // three long lines and a bit fill a piece; a gap starts one
        const LogQuery query({QStringLiteral("HIT"), false, false});
        const std::atomic_bool cancel{false};
        LogSearchText::Result result = LogSearchText::search(text.pieces(), query, cancel);
        QCOMPARE(QList<qint64>(result.lines.begin(), result.lines.end()), (QList<qint64>{12, 16, 30, 31}));
        QCOMPARE(result.matches, qint64(5));

        text.drop_before(17);  // pieces wholly before the line go, the piece holding it stays
        QCOMPARE(text.pieces().front().first_line, qint64(14));
        result = LogSearchText::search(text.pieces(), query, cancel);
        QCOMPARE(QList<qint64>(result.lines.begin(), result.lines.end()), (QList<qint64>{16, 30, 31}));

        const std::atomic_bool cancelled{true};
        // A set cancel flag gives cancelled; a time limit of 0 gives out_of_time.
        QVERIFY(LogSearchText::search(text.pieces(), query, cancelled).cancelled);
        QVERIFY(LogSearchText::search(text.pieces(), query, cancel, 0).out_of_time);
    }

    void invalid_expression_says_where()
    {
        const LogQuery query({QStringLiteral("ab(c"), true, false});
        QVERIFY(!query.valid());
        QVERIFY2(query.error().contains(QStringLiteral("character 5")), qPrintable(query.error()));
        QVERIFY(!query.matches(u"ab(c"));
        // The same text searched literally is valid.
        QVERIFY(LogQuery({QStringLiteral("ab(c"), false, false}).valid());
    }

    // A catastrophic expression gives up line by line, in bounded time, and says so; lines it
    // can match still match.
    void backtracking_expression_is_bounded()
    {
        QStringList log;
        // Every 100th line is "aaaa", which (a+)+$ matches; the other 1980 lines end in b and
        // force heavy backtracking.
        for (int i = 0; i < 2000; ++i)
            log << (i % 100 == 0 ? QStringLiteral("aaaa") : QString(40, QLatin1Char('a')) + QStringLiteral("b"));
        const LogQuery query({QStringLiteral("(a+)+$"), true, true});
        QVERIFY(query.valid());
        const std::atomic_bool cancel{false};
        const LogSearch::Result result = LogSearch::run(lines_text(log), QChar::ParagraphSeparator, query, cancel);
        // Each backtracking line is given up alone, while the 20 short lines still match, and the
        // whole run is not out of time.
        QCOMPARE(result.gave_up, 1980);
        QCOMPARE(int(result.lines.size()), 20);
        QVERIFY(!result.out_of_time);
        // A time limit of 0 stops the run at once.
        const LogSearch::Result short_of_time = LogSearch::run(lines_text(log), QChar::ParagraphSeparator, query, cancel, 0);
        QVERIFY(short_of_time.out_of_time);
        const std::atomic_bool cancelled{true};
        QVERIFY(LogSearch::run(lines_text(log), QChar::ParagraphSeparator, query, cancelled).cancelled);
    }
};

// No application object is created, so these classes must work without one.
QTEST_APPLESS_MAIN(TestLogText)
#include "tst_logtext.moc"
