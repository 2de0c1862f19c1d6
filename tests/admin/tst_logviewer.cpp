#include "admin/DataThread.h"
#include "admin/LogPane.h"
#include "admin/OrvoLogfile.h"
#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

// The log viewer against the emulator's real log files.
class TestLogViewer : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;

    void append(const char *which, const QByteArray &bytes)
    {
        emulator_->control(QStringLiteral("append_log"), {QString::fromLatin1(which), bytes});
    }

    // The log methods the service was asked for since the last take_calls.
    QStringList log_calls()
    {
        QStringList calls = emulator_->control(QStringLiteral("calls")).toStringList();
        calls.erase(std::remove_if(calls.begin(), calls.end(), [](const QString &c) { return !c.startsWith(QStringLiteral("load_")); }),
                    calls.end());
        return calls;
    }

    // A viewer made before the connection, as the main window makes it, and shown.
    std::unique_ptr<OrvoLogfile> open_viewer(int cycle_ms)
    {
        auto viewer = std::make_unique<OrvoLogfile>(nullptr, DataThread::Fetch(), cycle_ms);
        manager_->kelmond_connect(emulator_->tcp_record());  // the tests check connected()
        viewer->show();
        return viewer;
    }

    // What a pane shows of a log: the log itself, without the line feed that ends it.
    // Lines of 28 bytes, cut to `size`: the sizes used here end in the middle of a line, so the
    // pane shows the log's bytes exactly.
    static QByteArray numbered_lines(int size)
    {
        QByteArray bytes;
        for (int n = 0; bytes.size() < size; ++n)
            bytes += QByteArray("line ") + QByteArray::number(n).rightJustified(8, '0') + " of a long log\n";
        bytes.truncate(size);
        return bytes;
    }

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path())); }

    void init()
    {
        settings().remove(QStringLiteral("logfile"));
        QVERIFY(EmulatorSession::open(emulator_, manager_, false));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

    // One cycle only (a long cycle time): a full block asks once more and finds nothing; two
    // and a half blocks come in three calls, three paragraphs.
    void reads_blocks_until_a_short_one_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("calls");
        QTest::newRow("exactly one block") << 16384 << 2;
        QTest::newRow("two and a half blocks") << 40960 << 3;
    }

    void reads_blocks_until_a_short_one()
    {
        QFETCH(int, size);
        QFETCH(int, calls);
        const QByteArray log = numbered_lines(size);
        append("daemon", log);
        emulator_->take_calls();
        auto viewer = open_viewer(600000);
        QVERIFY(manager_->connected());
        QTRY_VERIFY_WITH_TIMEOUT(log_calls().count(QStringLiteral("load_plclog")) >= calls, 15000);
        const QStringList seen = log_calls();
        QTRY_COMPARE(viewer->txt_daemon()->toPlainText(), QString::fromLatin1(log));
        QStringList expected{QStringLiteral("load_applog")};
        for (int i = 0; i < calls; ++i)
            expected << QStringLiteral("load_plclog");
        QCOMPARE(seen, expected);
        QCOMPARE(viewer->worker()->mrk_daemon(), qint64(size));
    }

    void character_cut_at_block_edge_shows_whole()
    {
        const QByteArray log = QByteArray(16383, 'x') + "\xe2\x82\xac tail\n";
        append("app", log);
        auto viewer = open_viewer(600000);
        QVERIFY(manager_->connected());
        QTRY_VERIFY_WITH_TIMEOUT(viewer->txt_app()->toPlainText().contains(QStringLiteral("tail")), 15000);
        QCOMPARE(viewer->txt_app()->toPlainText(), QString(16383, QLatin1Char('x')) + QString::fromUtf8("\u20ac tail"));
        QCOMPARE(viewer->worker()->mrk_app(), qint64(log.size()));
    }

    // Invalid bytes show as replacement characters; a service that answers 16 MiB for a block
    // of 16 KiB gets read block by block, nothing lost or doubled.
    void bad_answers_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<bool>("oversize");
        QTest::addColumn<QString>("shown");
        QTest::newRow("invalid utf-8") << QByteArray("ok \xff\xfe end\n") << false << QString::fromUtf8("ok \uFFFD\uFFFD end");
        const QByteArray long_log = numbered_lines(40000);
        QTest::newRow("oversize answers") << long_log << true << QString::fromLatin1(long_log);
    }

    void bad_answers()
    {
        QFETCH(QByteArray, log);
        QFETCH(bool, oversize);
        QFETCH(QString, shown);
        append("daemon", log);
        emulator_->control(QStringLiteral("set_log_oversize"), {QStringLiteral("daemon"), oversize});
        auto viewer = open_viewer(100);
        QVERIFY(manager_->connected());
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), shown, 15000);
        QCOMPARE(viewer->worker()->mrk_daemon(), qint64(log.size()));
    }

    // Each piece is appended to the service's log once the one before has been read. The
    // pane shows the log as it is: lines cut between reads are whole, blank lines stay, and
    // bytes 0x16 and 0x19 in the log are text, not the service's signals.
    void pieces_show_as_the_log_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line cut between reads") << QList<QByteArray>{"partial ", "rest of line\n", "next\n"}
                                                << QStringLiteral("partial rest of line\nnext");
        QTest::newRow("blank lines") << QList<QByteArray>{"a\n\n", "\nb\n"} << QStringLiteral("a\n\n\nb");
        QTest::newRow("0x19 alone at the read position")
            << QList<QByteArray>{"first\n", "\x19", "next\n"} << QStringLiteral("first\n\x19next");
        QTest::newRow("log ending in 0x16") << QList<QByteArray>{"ok\n", "\x16"} << QStringLiteral("ok\n\x16");
        QTest::newRow("0x16 at position 1") << QList<QByteArray>{"a", "\x16", "b\n"} << QStringLiteral("a\x16" "b");
    }

    void pieces_show_as_the_log()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, shown);
        auto viewer = open_viewer(50);
        QVERIFY(manager_->connected());
        qint64 size = 0;
        for (const QByteArray &piece : pieces) {
            append("daemon", piece);
            size += piece.size();
            QTRY_COMPARE_WITH_TIMEOUT(viewer->worker()->mrk_daemon(), size, 15000);
            // A few more cycles: a misread would show again in each of them.
            const int cycles = viewer->worker()->cycles();
            QTRY_VERIFY(viewer->worker()->cycles() >= cycles + 3);
        }
        QCOMPARE(viewer->txt_daemon()->toPlainText(), shown);
    }

    // A log without line feeds is kept to a bounded number of characters in lines of bounded
    // length, its newest text at the end.
    void pane_is_bounded_by_characters()
    {
        QPlainTextEdit view;
        LogPane pane(&view);
        QByteArray piece(16384, 'x');
        const int pieces = LogPane::MAX_CHARACTERS / piece.size() + 40;
        for (int i = 0; i < pieces; ++i) {
            piece.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
            pane.append(QString::fromLatin1(piece));
        }
        QTextDocument *document = view.document();
        QVERIFY2(document->characterCount() <= LogPane::MAX_CHARACTERS, qPrintable(QString::number(document->characterCount())));
        QVERIFY(document->characterCount() > LogPane::KEPT_CHARACTERS - LogPane::MAX_LINE_LENGTH - 2);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= LogPane::MAX_LINE_LENGTH);
        QVERIFY(view.toPlainText().endsWith(QString::fromLatin1(piece)));
        // Lines of the log are whole, up to the bound, once their rest arrives.
        pane.show_message(QStringLiteral("message"));
        pane.append(QStringLiteral("start of a line, "));
        pane.append(QStringLiteral("its end\nand the next\n"));
        pane.append(QStringLiteral("last"));
        QVERIFY(view.toPlainText().endsWith(QStringLiteral("message\nstart of a line, its end\nand the next\nlast")));
    }

    void new_log_file_goes_on_below_the_old_text()
    {
        append("daemon", "old line\n");
        auto viewer = open_viewer(100);
        QVERIFY(manager_->connected());
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), QStringLiteral("old line"), 15000);
        emulator_->control(QStringLiteral("rotate_log"), {QStringLiteral("daemon")});
        append("daemon", "new line\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), QStringLiteral("old line\nnew line"), 15000);
        QCOMPARE(viewer->worker()->mrk_daemon(), qint64(9));
    }

    void unreadable_log_shows_message_then_new_text_below()
    {
        append("app", "before\n");
        emulator_->control(QStringLiteral("set_log_unreadable"), {QStringLiteral("app"), true});
        auto viewer = open_viewer(100);
        QVERIFY(manager_->connected());
        const QString message = QStringLiteral("Cannot access log file on Orvo.");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_app()->toPlainText(), message, 15000);
        emulator_->control(QStringLiteral("set_log_unreadable"), {QStringLiteral("app"), false});
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_app()->toPlainText(), message + QStringLiteral("\nbefore"), 15000);
    }

    void hidden_viewer_fetches_nothing_and_resumes_from_its_marks()
    {
        append("app", "first\n");
        auto viewer = open_viewer(50);
        QVERIFY(manager_->connected());
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_app()->toPlainText(), QStringLiteral("first"), 15000);
        viewer->hide();
        const int cycles = viewer->worker()->cycles();
        QTRY_VERIFY(viewer->worker()->cycles() >= cycles + 2);  // a cycle that may have begun before the hide
        emulator_->take_calls();
        append("app", "while hidden\n");
        const int later = viewer->worker()->cycles();
        QTRY_VERIFY(viewer->worker()->cycles() >= later + 3);
        QCOMPARE(log_calls(), QStringList());
        QCOMPARE(viewer->txt_app()->toPlainText(), QStringLiteral("first"));
        viewer->show();
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_app()->toPlainText(), QStringLiteral("first\nwhile hidden"), 15000);
    }

    void clear_view_keeps_marks_and_reconnection_reloads()
    {
        append("daemon", "one\n");
        append("app", "app one\n");
        auto viewer = open_viewer(50);
        QVERIFY(manager_->connected());
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), QStringLiteral("one"), 15000);
        QTRY_COMPARE(viewer->txt_app()->toPlainText(), QStringLiteral("app one"));
        viewer->findChild<QPushButton *>(QStringLiteral("btn_daemon"))->click();
        QCOMPARE(viewer->txt_daemon()->toPlainText(), QString());
        append("daemon", "two\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), QStringLiteral("two"), 15000);
        QCOMPARE(viewer->txt_app()->toPlainText(), QStringLiteral("app one"));

        manager_->kelmond_disconnect();
        QCOMPARE(viewer->txt_daemon()->toPlainText(), QStringLiteral("two"));  // the panes keep their text
        QVERIFY(manager_->kelmond_connect(emulator_->tcp_record()));
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), QStringLiteral("one\ntwo"), 15000);
        QTRY_COMPARE(viewer->txt_app()->toPlainText(), QStringLiteral("app one"));
    }

    void failing_calls_show_the_first_error_once_then_text_below()
    {
        auto viewer = open_viewer(50);
        QVERIFY(manager_->connected());
        QTRY_VERIFY_WITH_TIMEOUT(viewer->worker()->cycles() > 0, 15000);
        emulator_->control(QStringLiteral("misbehave"), {QStringLiteral("fault"), 6});
        QTRY_VERIFY_WITH_TIMEOUT(viewer->worker()->error_count() >= 2, 15000);
        QTRY_VERIFY(viewer->txt_daemon()->toPlainText().contains(QStringLiteral("Fault")));
        const QString error = viewer->txt_daemon()->toPlainText();
        append("daemon", "back again\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->txt_daemon()->toPlainText(), error + QStringLiteral("\nback again"), 15000);
        QCOMPARE(viewer->worker()->error_count(), 0);
    }

    void settings_and_check_boxes()
    {
        settings().setValue(QStringLiteral("logfile/wrap"), true);
        OrvoLogfile viewer;
        QVERIFY(viewer.findChild<QCheckBox *>(QStringLiteral("cbx_wrap"))->isChecked());
        QCOMPARE(viewer.txt_app()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        viewer.findChild<QCheckBox *>(QStringLiteral("cbx_wrap"))->setChecked(false);
        QCOMPARE(viewer.txt_daemon()->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(settings().value(QStringLiteral("logfile/wrap")).toBool(), false);
        viewer.show();
        viewer.findChild<QCheckBox *>(QStringLiteral("cbx_stay_on_top"))->setChecked(true);
        QVERIFY(viewer.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(viewer.isVisible());
        viewer.close();
        QCOMPARE(settings().value(QStringLiteral("logfile/stay_on_top")).toBool(), true);
        QVERIFY(!settings().value(QStringLiteral("logfile/geo")).toByteArray().isEmpty());
    }
};

QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
