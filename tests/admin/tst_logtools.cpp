#include "admin/LogPaneTools.h"
#include "admin/LogPane.h"
#include "admin/LogView.h"
#include "admin/OrvoLogfile.h"
#include "connection/ConnectionManager.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTextBlock>
#include <QtTest>

// The log viewer's tools on a real window: severities, find, filter, follow, time, save. Text
// is handed to the window as the worker hands it; one test reads bad bytes from the emulator.
class TestLogTools : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    std::unique_ptr<OrvoLogfile> viewer_;
    QStringList boxes_;

    LogPaneTools &tools() { return *viewer_->daemon_tools(); }
    QPlainTextEdit &view() { return *viewer_->txt_daemon(); }
    template <class T>
    T *child(const char *name)
    {
        return viewer_->findChild<T *>(QString::fromLatin1(name));
    }

    void feed(const QString &text) { viewer_->on_line_logged(LogType::DAEMON, true, text); }

    static QString numbered(int from, int count, const char *level = "INFO    ")
    {
        QString text;
        for (int i = from; i < from + count; ++i)
            text += QStringLiteral("2026-12-16 10:%1:%2 [%3] line %4\n")
                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .arg(QString::fromLatin1(level))
                        .arg(i);
        return text;
    }

    // The lines the view shows (hidden ones left out), as text.
    QStringList shown_lines()
    {
        QStringList lines;
        for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
            if (block.isVisible())
                lines << block.text();
        return lines;
    }

    bool on_screen(int block_number)
    {
        const QTextBlock block = view().document()->findBlockByNumber(block_number);
        const QRect rect = view().cursorRect(QTextCursor(block));
        return block.isVisible() && view().viewport()->rect().contains(rect.center());
    }

    void search(const QString &pattern, bool regex = false)
    {
        QSignalSpy finished(&tools(), &LogPaneTools::search_finished);
        child<QToolButton>("btn_daemon_regex")->setChecked(regex);
        tools().open_find();
        child<QLineEdit>("txt_daemon_find")->setText(pattern);
        if (tools().searching())
            QVERIFY(finished.wait(15000));
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        MessageBoxes::set_answerer([this](MessageBoxes::Kind, const QString &, const QString &text) {
            boxes_ << text;
            return QMessageBox::Ok;
        });
    }

    void init()
    {
        QVERIFY(EmulatorSession::open(emulator_, manager_, false));
        boxes_.clear();
        viewer_ = std::make_unique<OrvoLogfile>();
        viewer_->resize(900, 500);
        viewer_->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer_.get()));
    }

    void cleanup()
    {
        viewer_.reset();
        EmulatorSession::close(emulator_, manager_);
    }

    // Errors and warnings are counted (a logged exception with its traceback once), tinted, and
    // a click on a count goes to the next one, round and round.
    void severities_are_counted_and_reached()
    {
        feed(numbered(0, 3));
        feed(QStringLiteral("2026-12-16 10:00:03 [ERROR   ] cycle failed\nTraceback (most recent call last):\n"
                            "  File \"p.py\", line 1\nZeroDivisionError: division by zero\n"));
        feed(numbered(4, 2, "WARNING "));
        feed(QStringLiteral("2026-12-16 10:00:06 [CRITICAL] stopped\n"));
        auto *errors = child<QPushButton>("btn_daemon_errors");
        auto *warnings = child<QPushButton>("btn_daemon_warnings");
        QCOMPARE(errors->text(), QStringLiteral("Errors: 2"));
        QCOMPARE(warnings->text(), QStringLiteral("Warnings: 2"));
        QCOMPARE(tools().states().line(5).severity, Severity::Error);  // the exception line
        errors->click();
        QCOMPARE(view().textCursor().blockNumber(), 3);
        errors->click();
        QCOMPARE(view().textCursor().blockNumber(), 9);
        errors->click();
        QCOMPARE(view().textCursor().blockNumber(), 3);
        warnings->click();
        QCOMPARE(view().textCursor().blockNumber(), 7);
        // The tint is painted behind the error's lines (here a short one, where no text is at the
        // right edge).
        const QImage image = view().viewport()->grab().toImage();
        const QRect line = view().cursorRect(QTextCursor(view().document()->findBlockByNumber(5)));
        QCOMPARE(image.pixelColor(view().viewport()->width() - 3, line.center().y()), LogView::error_tint());
    }

    // Incremental find marks what is on screen at once, counts the whole pane off the GUI
    // thread, selects the first match and steps with F3 and Shift+F3.
    void find_counts_marks_and_steps()
    {
        feed(numbered(0, 3000));
        view().verticalScrollBar()->setValue(0);  // the search starts from the top
        QTest::keyClick(&view(), Qt::Key_F, Qt::ControlModifier);
        auto *find = child<QLineEdit>("txt_daemon_find");
        QVERIFY(find->isVisible());
        QVERIFY(find->hasFocus());
        QTest::keyClicks(find, QStringLiteral("LINE 29"));
        QTRY_VERIFY_WITH_TIMEOUT(!tools().searching(), 15000);
        // line 29, 290-299, 2900-2999
        QCOMPARE(tools().match_count(), qint64(111));
        QCOMPARE(tools().states().matching_lines(), 111);
        QCOMPARE(child<QLabel>("lbl_daemon_matches")->toolTip().contains(QStringLiteral("Matches: 111")), true);
        QCOMPARE(view().textCursor().selectedText(), QStringLiteral("line 29"));
        QCOMPARE(view().textCursor().blockNumber(), 29);
        view().viewport()->grab();
        QVERIFY(static_cast<LogView &>(view()).marks_painted() > 0);
        QTest::keyClick(find, Qt::Key_F3);
        QCOMPARE(view().textCursor().blockNumber(), 290);
        QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
        QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(view().textCursor().blockNumber(), 2999);  // round to the last
        // Match case finds none; lines arriving later are counted as they come.
        child<QToolButton>("btn_daemon_case")->setChecked(true);
        QTRY_VERIFY(!tools().searching());
        QCOMPARE(tools().match_count(), qint64(0));
        find->setText(QStringLiteral("line 29"));
        QTRY_VERIFY(!tools().searching());
        feed(QStringLiteral("more line 29 and line 29\n"));
        QCOMPARE(tools().match_count(), qint64(113));
        // A line continued by the next piece is counted once.
        feed(QStringLiteral("half a line 29"));
        QCOMPARE(tools().match_count(), qint64(114));
        feed(QStringLiteral(" and its end, line 29\n"));
        QCOMPARE(tools().match_count(), qint64(115));
    }

    // A search of a full pane copies its lines in slices while lines go on arriving and the
    // oldest drop out; the next search copies only the new ones. Matches are where the lines are.
    void search_while_lines_arrive()
    {
        auto matching_lines = [this](const QString &pattern) {
            int count = 0;
            for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
                count += block.text().contains(pattern, Qt::CaseInsensitive);
            return count;
        };
        QString piece;
        for (int i = 0; i < LogPane::MAX_LINES - 500; ++i) {
            piece += QStringLiteral("x %1\n").arg(i);
            if (piece.size() > 64000) {
                feed(piece);
                piece.clear();
            }
        }
        feed(piece);
        const QStringList patterns{QStringLiteral("X 7"), QStringLiteral("x 77"), QStringLiteral("x 7")};
        for (const QString &pattern : patterns) {
            tools().open_find();
            child<QLineEdit>("txt_daemon_find")->setText(pattern);
            QVERIFY(tools().searching());
            feed(numbered(70, 300));  // arrives during the search; the last ones drop old lines
            QTRY_VERIFY_WITH_TIMEOUT(!tools().searching(), 15000);
            QCOMPARE(tools().states().matching_lines(), matching_lines(pattern));
            for (int index : {0, 1, tools().states().size() - 1}) {
                const QString text = view().document()->findBlockByNumber(index).text();
                QCOMPARE(tools().states().matches(index), text.contains(pattern, Qt::CaseInsensitive));
            }
        }
    }

    // An invalid expression says what is wrong; one that backtracks without end gives up on
    // the lines it cannot decide, in bounded time, and says so.
    void bad_expressions_are_told()
    {
        feed(numbered(0, 50) + QString(40, QLatin1Char('a')) + QStringLiteral("b\n"));
        search(QStringLiteral("line (\\d+"), true);
        const QString error = child<QLabel>("lbl_daemon_matches")->toolTip();
        QVERIFY2(error.contains(QStringLiteral("Invalid regular expression")), qPrintable(error));
        QCOMPARE(child<QLabel>("lbl_daemon_matches")->palette().color(QPalette::WindowText), QColor(Qt::red));
        search(QStringLiteral("(a+)+$"), true);
        QVERIFY(!tools().searching());
        const QString told = child<QLabel>("lbl_daemon_matches")->toolTip();
        QVERIFY2(told.contains(QStringLiteral("took too long on: 1")), qPrintable(told));
    }

    // The filter shows matching (or other) lines and lines of chosen levels, also as they
    // arrive; clearing it returns to the line the user was at.
    void filter_applies_to_arrivals_and_returns_to_the_place()
    {
        feed(numbered(0, 400));
        feed(numbered(1000, 5, "ERROR   "));
        search(QStringLiteral("line 1"));
        view().setTextCursor(QTextCursor(view().document()->findBlockByNumber(150)));
        view().centerCursor();
        QVERIFY(on_screen(150));
        auto *mode = child<QComboBox>("cbb_daemon_filter");
        mode->setCurrentIndex(1);
        emit mode->activated(1);
        QCOMPARE(shown_lines().size(), 116);  // line 1, 10-19, 100-199, 1000-1004
        QVERIFY(on_screen(150));
        feed(QStringLiteral("2026-12-16 11:00:00 [INFO    ] line 1100\n2026-12-16 11:00:00 [INFO    ] line 2000\n"));
        QCOMPARE(shown_lines().size(), 117);
        QVERIFY(shown_lines().last().endsWith(QStringLiteral("line 1100")));

        LogFilter errors_only;
        errors_only.severities = (1 << int(Severity::Error)) | (1 << int(Severity::Critical));
        tools().set_filter(errors_only);
        QCOMPARE(shown_lines().size(), 5);
        LogFilter not_matching = errors_only;
        not_matching.mode = LogFilter::Mode::NotMatching;
        tools().set_filter(not_matching);
        QCOMPARE(shown_lines().size(), 0);
        not_matching.severities = LogFilter::ALL_SEVERITIES;
        tools().set_filter(not_matching);
        QCOMPARE(shown_lines().size(), 400 + 5 + 2 - 117);
        tools().set_filter(LogFilter());
        QCOMPARE(shown_lines().size(), view().document()->blockCount());
        QVERIFY(on_screen(150));
    }

    // Following is a visible switch: reading older lines pauses it, new lines are announced
    // below, and the announcement takes the view back to the end.
    void follow_switch_and_new_lines_marker()
    {
        feed(numbered(0, 500));
        QScrollBar *bar = view().verticalScrollBar();
        auto *follow = child<QCheckBox>("cbx_daemon_follow");
        auto *new_lines = child<QPushButton>("btn_daemon_new_lines");
        QVERIFY(follow->isChecked());
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(100);
        QVERIFY(!follow->isChecked());
        QVERIFY(!new_lines->isVisible());
        feed(numbered(500, 10));
        QCOMPARE(bar->value(), 100);
        QVERIFY(new_lines->isVisible());
        new_lines->click();
        QVERIFY(follow->isChecked());
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!new_lines->isVisible());
        feed(numbered(510, 10));
        QCOMPARE(bar->value(), bar->maximum());
        follow->setChecked(false);
        feed(numbered(520, 10));
        QVERIFY(bar->value() < bar->maximum());
    }

    // A time goes to the first line at or after it; without a date, on the newest day with it.
    void go_to_time_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("line");
        QTest::newRow("exact, newest day") << QStringLiteral("03:12") << 4;
        QTest::newRow("between lines") << QStringLiteral("03:12:30") << 5;
        QTest::newRow("with a date") << QStringLiteral("2026-12-15 03:12") << 1;
        QTest::newRow("after the end") << QStringLiteral("2026-12-18 00:00") << 7;
        QTest::newRow("before the start") << QStringLiteral("2026-01-01 00:00") << 0;
    }

    void go_to_time()
    {
        QFETCH(QString, wanted);
        QFETCH(int, line);
        feed(QStringLiteral("2026-12-15 03:00:00 [INFO    ] a\n2026-12-15 03:12:00 [INFO    ] b\n"
                            "2026-12-15 23:00:00 [INFO    ] c\n  continued\n2026-12-16 03:12:00 [ERROR   ] d\n"
                            "2026-12-16 03:13:00 [INFO    ] e\n2026-12-16 04:00:00 [INFO    ] f\nno time\n"));
        QVERIFY(tools().go_to_time(wanted));
        QCOMPARE(view().textCursor().blockNumber(), line);
        QVERIFY(boxes_.isEmpty());
        QVERIFY(!tools().go_to_time(QStringLiteral("half past three")));
        QCOMPARE(boxes_.size(), 1);
    }

    // Lines keep their number in the log when older lines are dropped or the view cleared;
    // dropped lines are noted.
    void line_numbers_survive_drops_and_clearing()
    {
        const int total = LogPane::MAX_LINES + 2000;
        QString piece;
        for (int i = 1; i <= total; ++i) {
            piece += QStringLiteral("x %1\n").arg(i);
            if (piece.size() > 16000 || i == total) {
                feed(piece);
                piece.clear();
            }
        }
        const QTextBlock first = view().document()->begin();
        QCOMPARE(first.text(), QStringLiteral("x %1").arg(total - LogPane::MAX_LINES + 1));
        QVERIFY(tools().tool_tip(first).startsWith(QStringLiteral("Line %1 of the log").arg(QLocale().toString(total - LogPane::MAX_LINES + 1))));
        auto *dropped = child<QLabel>("lbl_daemon_dropped");
        QVERIFY(dropped->isVisible());
        QVERIFY(dropped->toolTip().contains(QStringLiteral("controller")));
        child<QPushButton>("btn_daemon")->click();
        feed(QStringLiteral("2026-12-16 10:00:00 [INFO    ] after\n"));
        const QString tip = tools().tool_tip(view().document()->begin());
        QVERIFY2(tip.startsWith(QStringLiteral("Line %1 of the log").arg(QLocale().toString(total + 1))), qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("Time: 2026-12-16 10:00:00")));
    }

    // Save writes the lines read (or those shown) whole; copying takes the line numbers along.
    void save_and_copy()
    {
        feed(numbered(0, 3) + QStringLiteral("tail without end"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("saved.log"));
        FileDialogs::set_answerer([&](const FileDialogs::Request &) { return path; });
        QVERIFY(tools().save(false));
        FileDialogs::set_answerer({});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), numbered(0, 3) + QStringLiteral("tail without end\n"));
        file.close();

        search(QStringLiteral("line 1"));
        LogFilter matching;
        matching.mode = LogFilter::Mode::Matching;
        tools().set_filter(matching);
        QVERIFY(tools().save(true, path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), numbered(1, 1));
        file.close();

        // Nothing is left half-written where the file cannot be written.
        QVERIFY(!tools().save(false, dir.filePath(QStringLiteral("missing/folder/x.log"))));
        QCOMPARE(boxes_.size(), 1);

        tools().set_filter(LogFilter());
        QTextCursor cursor(view().document()->findBlockByNumber(1));
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        view().setTextCursor(cursor);
        tools().copy_with_line_numbers();
        const QStringList lines = numbered(1, 2).split(QLatin1Char('\n'));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2\t%1\n3\t%2\n").arg(lines[0], lines[1]));
    }

    // Bytes from the service that a view must not show raw: colour escapes, NUL bytes,
    // invalid UTF-8 and a 1 MB line without a line feed.
    void bad_bytes_from_the_service()
    {
        viewer_.reset();
        viewer_ = std::make_unique<OrvoLogfile>(nullptr, DataThread::Fetch(), 50);
        QVERIFY(manager_->kelmond_connect(emulator_->tcp_record()));
        viewer_->show();
        emulator_->control(QStringLiteral("append_log"),
                           {QStringLiteral("daemon"), QByteArray("\x1b[1;31m2026-12-16 10:00:00 [ERROR   ] red\x1b[0m\r\nnul\0byte \xff\xfe\n", 60)});
        QByteArray long_line(1000 * 1000, 'z');
        emulator_->control(QStringLiteral("append_log"), {QStringLiteral("daemon"), long_line + "\x1b[0m\nafter\n"});
        QTRY_VERIFY_WITH_TIMEOUT(view().toPlainText().endsWith(QStringLiteral("after")), 30000);
        const QString text = view().toPlainText();
        QVERIFY(!text.contains(QChar(0x1b)));
        QVERIFY(!text.contains(QLatin1Char('\r')));
        QVERIFY(text.startsWith(QString::fromUtf8("2026-12-16 10:00:00 [ERROR   ] red\nnul\u2400byte \uFFFD\uFFFD\n")));
        QCOMPARE(text.count(QLatin1Char('z')), 1000 * 1000);
        QCOMPARE(tools().states().errors(), 1);
        for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= LogPane::MAX_LINE_LENGTH);
    }
};

QTEST_MAIN(TestLogTools)
#include "tst_logtools.moc"
