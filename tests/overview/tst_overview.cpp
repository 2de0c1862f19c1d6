// The controller overview: rows in the connections menu's order, sorting and filters, polling
// only while shown, hostile controllers beside answering ones, double-click to connect.
#include "support/EmulatorFleet.h"

#include "connection/ServerProxy.h"
#include "connection/SettingsStore.h"
#include "fleet/FleetJobs.h"
#include "overview/BatchJobs.h"
#include "fleet/BatchCsv.h"
#include "overview/BatchDialog.h"
#include "overview/BatchSafetyNet.h"
#include "overview/BatchUploadConfirm.h"
#include "transfer/HistorySettings.h"
#include "transfer/VersionHistory.h"
#include "overview/FleetFilter.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "overview/FleetOverview.h"
#include "overview/FleetTableModel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

namespace {

// Builds a record with only a name and a folder. The tunnel is switched off so the overview treats
// the record as a directly polled controller, unlike the "far" record in polls_only_while_shown,
// which turns it on and is then shown as "SSH, not polled".
OrvoSettings named(const QString &name, const QString &folder)
{
    OrvoSettings record;
    record.name = name;
    record.folder = folder;
    record.ssh_use_tunnel = false;
    return record;
}

// Builds the status of a controller that answered. The exit code picks the state text the model
// shows: -1 gives "Running", -15 "Program terminated" and 0 "Not running", as
// menu_order_sorting_and_filters checks. The round trip is the value the ROUND_TRIP column sorts
// by.
ControllerStatus answered(int exit_code, int rtt_ms)
{
    ControllerStatus s;
    s.reach = ControllerStatus::Reach::answered;
    s.exit_code = exit_code;
    s.version = "1.4.2";
    s.access_level = 4;
    s.round_trip = std::chrono::milliseconds(rtt_ms);
    return s;
}

// Reads one column's display text for every row, in the model's current row order. Through a
// FleetFilter it therefore shows exactly the sorting and filtering a view would show. An empty
// model gives an empty list.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

}  // namespace

// Each slot drives the overview window, the batch jobs or the batch dialogs against controllers
// started by EmulatorFleet. config_ lives as long as the test object, so the settings and data
// written below it stay in place for every slot.
class TestOverview : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    // Runs before every other slot, so each SettingsStore the tests open, and each history folder,
    // falls below the temporary directory and never in the user's own configuration.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        // The programs replaced by batch uploads are kept below the data location.
        qputenv("XDG_DATA_HOME", QFile::encodeName(config_.filePath("data")));
    }

    void menu_order_sorting_and_filters()
    {
        FleetTableModel model;
        // Stored order: A1, top, B1, A2: the menu shows Hall A (A1, A2), top, Hall B (B1).
        model.set_records({named("A1", "Hall A"), named("top", ""), named("B1", "Hall B"), named("A2", "Hall A")});
        // set_records puts the records into menu order: Hall A's two records together, then the
        // top-level one, then Hall B. The stored order A1, top, B1, A2 therefore becomes A1, A2,
        // top, B1, and A2 ends up second.
        QCOMPARE(model.records().at(1).name, QString("A2"));
        // A round's statuses come in the model's order.
        QVector<ControllerStatus> round{answered(-1, 30), answered(-15, 12), answered(0, 5), ControllerStatus()};
        round[3].reach = ControllerStatus::Reach::unreachable;
        // Reason and last error carry the same text. The text filter later finds B1 through the
        // words "could not", which appear in neither its name nor its folder.
        round[3].reason = round[3].last_error = "The controller could not be reached";
        model.update(round);

        FleetFilter filter;
        filter.setSourceModel(&model);
        // A sort column of -1 sorts nothing and gives back the source model's order, which is the
        // menu order.
        filter.sort(-1);
        QCOMPARE(column(filter, FleetTableModel::NAME), QStringList({"A1", "A2", "top", "B1"}));
        QCOMPARE(column(filter, FleetTableModel::STATE),
                 QStringList({"Running", "Program terminated", "Not running", "Not reachable"}));

        // Ascending round trips of 5, 12 and 30 ms give top, A2, A1. B1 never answered, has no
        // round trip, and comes last.
        filter.sort(FleetTableModel::ROUND_TRIP, Qt::AscendingOrder);
        QCOMPARE(column(filter, FleetTableModel::NAME), QStringList({"top", "A2", "A1", "B1"}));
        filter.sort(FleetTableModel::FOLDER, Qt::DescendingOrder);
        // In descending order the folders run "Hall B", "Hall A", "Hall A", "", so only the first
        // entry is checked.
        QCOMPARE(column(filter, FleetTableModel::FOLDER).first(), QString("Hall B"));

        filter.sort(-1);
        // The sort is reset first so that the filtered lists come out in menu order. "failed"
        // keeps only A2, the "Program terminated" row, which the summary below also counts as
        // failed.
        filter.set_state("failed");
        QCOMPARE(column(filter, FleetTableModel::NAME), QStringList({"A2"}));
        filter.set_state("unreachable");
        QCOMPARE(column(filter, FleetTableModel::NAME), QStringList({"B1"}));
        // An empty state clears the state filter. The text filter ignores case and also searches
        // the folder ("hall a") and the error text ("could not"), not just the name.
        filter.set_state("");
        filter.set_text("hall a");
        QCOMPARE(column(filter, FleetTableModel::NAME), QStringList({"A1", "A2"}));
        filter.set_text("could not");
        QCOMPARE(column(filter, FleetTableModel::NAME), QStringList({"B1"}));

        // The summary counts states from the round alone: exit -1 as running, 0 as stopped, -15 as
        // failed, and the unreachable status as not reachable.
        QCOMPARE(FleetOverview::summary(round), QString("4 controllers: 1 running, 1 stopped, 1 failed, 1 not reachable"));
    }

    // The rows a column is fitted to: the longest texts, and any row with a time for the times.
    void longest_rows_for_fitting()
    {
        // longest_rows(column, n) gives the rows holding the n longest texts. For n = 2 these are
        // "a much longer name" (row 1) and "mid name" (row 2). Asking for 9 rows returns all 4,
        // not more.
        FleetTableModel model;
        model.set_records({named("a", ""), named("a much longer name", ""), named("mid name", ""), named("b", "")});
        QCOMPARE(model.longest_rows(FleetTableModel::NAME, 2), QVector<int>({1, 2}));
        QCOMPARE(model.longest_rows(FleetTableModel::NAME, 9).size(), 4);
        // Default statuses have no last-answer time. Only row 2 gets one, so it is the only row
        // returned for the time column even though one row was asked for.
        QVector<ControllerStatus> round(4);
        round[2] = answered(-1, 3);
        round[2].last_answer = QDateTime::currentDateTimeUtc();
        model.update(round);
        QCOMPARE(model.longest_rows(FleetTableModel::LAST_ANSWER, 1), QVector<int>({2}));
    }

    // Five emulated controllers plus one SSH record. The window must poll only while it is
    // visible, keep answering while one controller hangs, and hand a double-clicked row's record
    // to connect_requested.
    void polls_only_while_shown()
    {
        EmulatorFleet fleet;
        // Controller 3 hangs and controller 4 answers with non-XML. The expected rows show
        // controller 3 as "Not reachable", so the single failed row in the summary is controller
        // 4.
        QVERIFY(fleet.start(5, {{3, "hang"}, {4, "nonxml"}}));
        // Only controller 0 gets exit code -1, so it is the single running row. Controllers 1 and
        // 2 keep their default and count as stopped.
        fleet.control(0, "set_exitcode", {-1});
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n)
            records.append(fleet.record(n, n < 2 ? "Hall A" : "", 1));
        OrvoSettings ssh = named("far", "");
        ssh.ssh_use_tunnel = true;
        // With overview/ssh set to false below, this tunnelled record is never polled. It shows as
        // "SSH, not polled" and has its own count in the summary.
        records.append(ssh);
        {
            // The store lives only inside this block. It is gone before FleetOverview is built and
            // reads the records, the interval and the SSH choice.
            SettingsStore store(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
            replace_all_orvo_settings(records, store);
            // An interval of 1 is read back by the interval spin box. It keeps the rounds frequent
            // enough for the quiet-spell waits further down.
            store.setValue("overview/interval", 1);
            store.setValue("overview/ssh", false);
        }

        FleetOverview window;
        auto *table = window.findChild<QTableView *>("tb_overview");
        auto *summary = window.findChild<QLabel *>("lbl_summary");
        QVERIFY(table && summary);
        QCOMPARE(window.findChild<QSpinBox *>("sbx_interval")->value(), 1);
        // take_calls drains each controller's record of calls, so the calls checked later come
        // only from the window's rounds and not from the setup.
        for (int n = 0; n < fleet.count(); ++n)
            fleet.control(n, "take_calls");

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The long timeout leaves room for the hanging controller to time out before the summary
        // reaches its final counts.
        QTRY_COMPARE_WITH_TIMEOUT(summary->text(), QString("6 controllers: 1 running, 2 stopped, 1 failed, 1 not reachable, 1 SSH, not polled"),
                                  10000);
        const QAbstractItemModel &rows = *table->model();
        QCOMPARE(column(rows, FleetTableModel::NAME), QStringList({"plc-0", "plc-1", "plc-2", "plc-3", "plc-4", "far"}));
        QCOMPARE(rows.index(3, FleetTableModel::STATE).data().toString(), QString("Not reachable"));
        QVERIFY(rows.index(3, FleetTableModel::LAST_ERROR).data().toString().startsWith("The controller did not answer within"));
        QCOMPARE(rows.index(5, FleetTableModel::STATE).data().toString(), QString("SSH, not polled"));
        // A controller that answered shows a last-answer time. Row 0 is checked because plc-0 is
        // running.
        QVERIFY(!rows.index(0, FleetTableModel::LAST_ANSWER).data().toString().isEmpty());

        // The window holds no round of the GUI thread: it answers while a controller hangs.
        QStringList seen;
        // Collects plc-0's calls across retries until "plcexitcode" appears. A new round must have
        // reached plc-0 while plc-3 still hangs, which shows the window does not wait for one
        // round to finish in the GUI thread.
        QTRY_VERIFY_WITH_TIMEOUT((seen += fleet.control(0, "take_calls").toStringList()).contains("plcexitcode"), 10000);

        // Hidden: no more rounds.
        window.hide();
        // A round already under way may still reach a loaded controller late: wait for a quiet
        // spell longer than the interval before counting.
        QElapsedTimer quiet;
        QElapsedTimer limit;
        quiet.start();
        limit.start();
        // Ends once 1.5 s pass with no call on controllers 0 to 2, or after 15 s. Any call
        // restarts the quiet timer, so only the limit stops a window that keeps polling.
        while (quiet.elapsed() < 1500 && limit.elapsed() < 15000) {
            QTest::qWait(100);
            for (int n = 0; n < 3; ++n)
                if (!fleet.control(n, "take_calls").toStringList().isEmpty())
                    quiet.restart();
        }
        // If the loop ended on the 15 s limit, the quiet timer is below 1.5 s and this fails with
        // the message.
        QVERIFY2(quiet.elapsed() >= 1500, "the hidden overview kept polling");
        // After a further 2.5 s, more than two intervals, none of the answering controllers may
        // have received a single call.
        QTest::qWait(2500);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(fleet.control(n, "take_calls").toStringList(), QStringList());

        // Double-click asks the main window to connect with that row's record.
        window.show();
        // Watches the window's connect request, which carries the row's record as its first
        // argument.
        QSignalSpy asked(&window, &FleetOverview::connect_requested);
        const QModelIndex plc2 = table->model()->index(2, FleetTableModel::NAME);
        // Scrolls the row into view so its rectangle lies inside the viewport and the clicks land
        // on it.
        table->scrollTo(plc2);
        const QPoint at = table->visualRect(plc2).center();
        // The view takes a double click only on the row pressed before.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(asked.size(), 1);
        // The name and the TCP port together pick plc-2's emulator out of the fleet, not merely
        // any row.
        QCOMPARE(asked.first().first().value<OrvoSettings>().name, QString("plc-2"));
        QCOMPARE(asked.first().first().value<OrvoSettings>().port, fleet.tcp_port(2));
    }

    // The expected bytes show the CSV rules: a header line, CRLF line ends, and empty fields left
    // empty. A field holding a comma, quote or newline is wrapped in quotes with inner quotes
    // doubled. A leading "=" gets an apostrophe in front before quoting, and the newline inside
    // the reason stays raw within its quotes.
    void batch_csv()
    {
        BatchResult plain;
        plain.name = "plc-1";
        plain.state = BatchResult::State::done;
        BatchResult hostile;
        hostile.name = "=HYPERLINK(\"x\")";
        hostile.folder = "Hall, A";
        hostile.state = BatchResult::State::failed;
        hostile.reason = "line one\nline \"two\"";
        QCOMPARE(BatchCsv::write({plain, hostile}),
                 QByteArray("name,folder,state,reason\r\n"
                            "plc-1,,done,\r\n"
                            "\"'=HYPERLINK(\"\"x\"\")\",\"Hall, A\",failed,\"line one\nline \"\"two\"\"\"\r\n"));
    }

    // The confirmation names the controllers; a failure on one leaves the others done; the
    // result goes to CSV.
    void batch_on_selected_controllers()
    {
        EmulatorFleet fleet;
        // Controller 3 closes its connection, which gives "The connection to the controller was
        // lost" in the table.
        QVERIFY(fleet.start(4, {{3, "close"}}));
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n)
            records.append(fleet.record(n, "Hall A", 2));
        // set_xmlmodus 0 on plc-2 makes that controller fail as well. Only plc-0 and plc-1 are
        // expected to end as done.
        fleet.control(2, "set_xmlmodus", {0});

        QStringList asked;
        bool yes = false;
        // Every message box shown is recorded by its text and answered Yes or No depending on
        // `yes`, so no real box opens.
        MessageBoxes::set_answerer([&](MessageBoxes::Kind, const QString &, const QString &text) {
            asked.append(text);
            return yes ? QMessageBox::Yes : QMessageBox::No;
        });
        BatchDialog dialog;
        // Answering No makes confirm_and_run return false, and controllers 0 to 2 must have
        // received no call. Controller 3 closes connections and is not asked.
        QVERIFY(!dialog.confirm_and_run(ProgramAction::start, records));
        QCOMPARE(asked.constFirst(), QString("Start the program on 4 controllers?\n\nHall A/plc-0\nHall A/plc-1\nHall A/plc-2\nHall A/plc-3"));
        for (int n = 0; n < 3; ++n)
            QCOMPARE(fleet.control(n, "take_calls").toStringList(), QStringList());

        yes = true;
        QTemporaryDir dir;
        // The save dialog is answered with a path in the temporary folder, so "Save CSV" writes
        // there without a real dialog.
        FileDialogs::set_answerer([&](const FileDialogs::Request &) { return dir.filePath("result.csv"); });
        // The progress view is modal: close it once the batch has ended.
        auto *close = dialog.findChild<QPushButton *>("btn_close");
        QTimer closer;
        // confirm_and_run blocks in the modal progress view. The timer checks every 50 ms; once
        // the close button is enabled, the batch has ended, and the timer saves the CSV and then
        // closes the view so the call returns.
        connect(&closer, &QTimer::timeout, &dialog, [&] {
            if (close->isEnabled()) {
                dialog.findChild<QPushButton *>("btn_save_csv")->click();
                close->click();
            }
        });
        closer.start(50);
        // The second run is answered Yes and must return true even though two controllers fail.
        QVERIFY(dialog.confirm_and_run(ProgramAction::restart, records));
        // The answerers are cleared so no later code calls these lambdas, which refer to locals of
        // this slot.
        MessageBoxes::set_answerer({});
        FileDialogs::set_answerer({});

        const QVector<BatchResult> results = dialog.results();
        QCOMPARE(results[0].state, BatchResult::State::done);
        QCOMPARE(results[1].state, BatchResult::State::done);
        QCOMPARE(results[2].state, BatchResult::State::failed);
        QCOMPARE(results[3].state, BatchResult::State::failed);
        // After the restart plc-0 reports exit code -1, the value that shows as Running in the
        // overview.
        QCOMPARE(fleet.control(0, "state").toMap()["exitcode"].toInt(), -1);
        auto *table = dialog.findChild<QTableWidget *>("tb_batch");
        // In the batch table, column 2 holds the state text and column 3 the reason for row 3, the
        // controller that closes its connection.
        QCOMPARE(table->item(3, 2)->text(), QString("Failed"));
        QCOMPARE(table->item(3, 3)->text(), QString("The connection to the controller was lost"));
        QFile csv(dir.filePath("result.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Five line ends: the header plus one line per controller.
        QCOMPARE(csv.readAll().count("\r\n"), 5);
    }

    // The window's buttons: the folder or archive asked for, a confirmation naming the
    // controllers, the batch view until it is closed.
    void window_batches_through_the_dialogs()
    {
        // Two emulated controllers reached only through the window's buttons, with message boxes,
        // file dialogs and the upload confirmation all answered by the test.
        EmulatorFleet fleet;
        QVERIFY(fleet.start(2));
        QList<OrvoSettings> records{fleet.record(0, "Hall A", 1), fleet.record(1, "Hall A", 1)};
        {
            SettingsStore store(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
            replace_all_orvo_settings(records, store);
        }
        FleetOverview window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *table = window.findChild<QTableView *>("tb_overview");
        // The rows appear only once the window has read the records. The selection must wait for
        // them, because the buttons act on the selected rows.
        QTRY_COMPARE(table->model()->rowCount(), 2);
        table->selectAll();

        QTemporaryDir dir;
        QStringList asked;
        MessageBoxes::set_answerer([&](MessageBoxes::Kind, const QString &, const QString &text) {
            asked.append(text);
            return QMessageBox::Yes;
        });
        QString answer;
        FileDialogs::set_answerer([&](const FileDialogs::Request &) { return answer; });
        // The window owns a single BatchDialog. It is looked up before any button is clicked so
        // the timer can watch it from the start.
        auto *batch = window.findChild<BatchDialog *>();
        QTimer closer;
        // Closes the batch view once it is visible and its close button is enabled, which lets
        // each button's click return. The connection is tied to `batch`, so it ends with that
        // dialog.
        connect(&closer, &QTimer::timeout, batch, [batch] {
            auto *close = batch->findChild<QPushButton *>("btn_close");
            if (batch->isVisible() && close->isEnabled())
                close->click();
        });
        closer.start(50);

        // The logs button asks for a folder. The answer is the temporary folder, and each
        // controller's logs go below its folder and name.
        answer = dir.path();
        window.findChild<QPushButton *>("btn_logs")->click();
        QCOMPARE(asked.value(0), QString("Fetch the logs of 2 controllers into %1?\n\nHall A/plc-0\nHall A/plc-1").arg(dir.path()));
        QVERIFY(QFileInfo::exists(dir.filePath("Hall A/plc-1/service.log")));

        QVERIFY(QDir(dir.path()).mkpath("prog"));
        QFile file(dir.filePath("prog/main.py"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Builds an archive holding the empty prog/main.py. This relies on a tar program being on
        // the path.
        QCOMPARE(QProcess::execute("tar", {"-cf", dir.filePath("p.tar"), "-C", dir.path(), "prog"}), 0);
        answer = dir.filePath("p.tar");
        // The checked clear box is what adds "All files on Orvo are removed first" to the summary
        // and leads to the "plcuploadclean" call.
        window.findChild<QCheckBox *>("cbx_clear")->setChecked(true);
        // One confirmation for the batch, after every controller's program was compared.
        QString summary;
        QVector<BatchSafetyNet::Controller> compared;
        // Stands in for the user at the upload question. It keeps the summary and the compared
        // controllers and accepts.
        BatchUploadConfirm::set_answerer([&](BatchUploadConfirm &confirm) {
            summary = confirm.findChild<QLabel *>("lbl_summary")->text();
            compared = confirm.controllers();
            return int(QDialog::Accepted);
        });
        window.findChild<QPushButton *>("btn_upload")->click();
        BatchUploadConfirm::set_answerer({});
        MessageBoxes::set_answerer({});
        FileDialogs::set_answerer({});
        // Only the logs question came as a message box. The upload was confirmed through
        // BatchUploadConfirm alone.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(summary.startsWith("Upload p.tar to 2 controllers? All files on Orvo are removed first.\n"), qPrintable(summary));
        QCOMPARE(compared.size(), 2);
        QVERIFY(compared[0].preview.downloaded);
        // The single file in the archive counts as added on controller 0, so its program was
        // downloaded and compared before the question.
        QCOMPARE(compared[0].preview.files.count(TreeCompare::Change::Added), 1);
        QCOMPARE(batch->results().size(), 2);
        for (const BatchResult &result : batch->results())
            QCOMPARE(result.state, BatchResult::State::done);
        // The upload reached controller 1 with the clear option.
        QVERIFY(fleet.control(1, "take_calls").toStringList().contains("plcuploadclean"));
    }

    // The batch upload's safety net: every program downloaded and compared before anything is
    // sent, a controller that refuses the download marked as without one, each replaced program
    // kept in its connection's history just before the upload.
    void batch_upload_safety_net()
    {
        // Three controllers in Hall B, each with its program history folder emptied first, so the
        // kept versions counted later come from this slot alone.
        EmulatorFleet fleet;
        QVERIFY(fleet.start(3));
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n) {
            records.append(fleet.record(n, "Hall B", 2));
            // removeRecursively also returns true for a folder that does not exist, so a first run
            // passes here too.
            QVERIFY(QDir(HistorySettings::history_folder(records.last())).removeRecursively());
        }
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("prog/lib"));
        for (const char *name : {"prog/main.py", "prog/lib/util.py"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("# ") + name + "\n");
        }
        // A gzip archive with prog/main.py and prog/lib/util.py, whose contents are "# " plus each
        // name.
        QCOMPARE(QProcess::execute("tar", {"-czf", dir.filePath("program.tgz"), "-C", dir.path(), "prog"}), 0);
        // plc-0 holds only old.py, which gives 2 added, 0 changed, 1 removed. plc-1 refuses the
        // download. plc-2 already holds both files with the archive's contents, so nothing changes
        // there.
        fleet.control(0, "put_program_file", {"old.py", QByteArray("old")});
        fleet.control(1, "refuse_download", {true});
        fleet.control(2, "put_program_file", {"main.py", QByteArray("# prog/main.py\n")});
        fleet.control(2, "put_program_file", {"lib/util.py", QByteArray("# prog/lib/util.py\n")});
        for (int n = 0; n < fleet.count(); ++n)
            fleet.control(n, "take_calls");

        // net.ok() is false when the archive cannot be used. refusal() then gives the text shown
        // in the failure message.
        BatchSafetyNet net(dir.filePath("program.tgz"), true);
        QVERIFY2(net.ok(), qPrintable(net.refusal()));
        FleetJobs jobs([](const OrvoSettings &record) { return create_server_proxy(record); });
        // The preview only downloads and compares. plc-1 fails because it refused the download,
        // and no controller may have received a "plcupload" call.
        const QVector<BatchResult> previewed = jobs.run(records, net.preview());
        QCOMPARE(previewed[0].state, BatchResult::State::done);
        QCOMPARE(previewed[1].state, BatchResult::State::failed);
        for (int n = 0; n < fleet.count(); ++n)
            QVERIFY(!fleet.control(n, "take_calls").toStringList().contains("plcupload"));
        // Joins each record with its preview result. A refused download turns into a controller
        // without a safety net, with the refusal as its problem text.
        const QVector<BatchSafetyNet::Controller> controllers = net.controllers(records, previewed);
        QVERIFY(controllers[0].preview.downloaded);
        QCOMPARE(BatchUploadConfirm::files_text(controllers[0].preview.files), QStringLiteral("2 added, 0 changed, 1 removed"));
        QVERIFY(!controllers[1].preview.downloaded);
        QVERIFY2(controllers[1].preview.problem.contains("Download refused"), qPrintable(controllers[1].preview.problem));
        QVERIFY(controllers[2].preview.nothing_changes());

        // The window's question shows each controller, and which go without a safety net.
        BatchUploadConfirm confirm("Upload program.tgz to 3 controllers?", controllers);
        auto *table = confirm.findChild<QTableWidget *>("tbl_controllers");
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2 added, 0 changed, 1 removed"));
        QVERIFY(table->item(1, 3)->text().startsWith("no safety net"));
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("nothing changes"));
        QVERIFY(confirm.findChild<QLabel *>("lbl_summary")->text().contains("No safety net on 1 controller"));
        QVERIFY(confirm.findChild<QLabel *>("lbl_no_safety_net")->text().startsWith(records[1].name + ": "));

        // The upload's note is stored with each kept version. plc-2, where nothing changes, gets
        // no upload call, and plc-1 is uploaded to although nothing of it was kept.
        const QVector<BatchResult> sent = jobs.run(records, net.upload("Before a batch upload"));
        for (const BatchResult &result : sent)
            QCOMPARE(result.state, BatchResult::State::done);
        QCOMPARE(sent[2].reason, QString());  // done: a reason is only kept for failures
        QVERIFY(!fleet.control(2, "take_calls").toStringList().contains("plcupload"));
        // plc-1 now holds exactly the archive's two files, even though it refused the download.
        QStringList files = create_server_proxy(fleet.record(1))->call("get_filelist").toStringList();
        files.sort();
        QCOMPARE(files, QStringList({"lib/util.py", "main.py"}));
        // Only plc-0 kept a version. plc-1 had no downloaded program to keep, and plc-2 had
        // nothing to replace.
        const QVector<VersionHistory::Version> kept = VersionHistory(HistorySettings::history_folder(records[0])).list();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().meta.note, QStringLiteral("Before a batch upload"));
        QCOMPARE(kept.first().meta.controller, records[0].name);
        QVERIFY(VersionHistory(HistorySettings::history_folder(records[1])).list().isEmpty());
        QVERIFY(VersionHistory(HistorySettings::history_folder(records[2])).list().isEmpty());

        // A history that cannot be written: that controller is not sent to.
        fleet.control(0, "put_program_file", {"old.py", QByteArray("old again")});
        // A new net previews again, because plc-0's program changed since the first preview.
        BatchSafetyNet again(dir.filePath("program.tgz"), true);
        QCOMPARE(jobs.run({records[0]}, again.preview()).value(0).state, BatchResult::State::done);
        const QString history = HistorySettings::history_folder(records[0]);
        QVERIFY(QDir(history).removeRecursively());
        // An empty file at the history folder's path keeps the folder from being created. The
        // version cannot be kept, and the upload to plc-0 is refused.
        QFile blocker(history);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        fleet.control(0, "take_calls");
        // The history can only be found unwritable after the preview, so the upload fails with
        // "Nothing was sent." and plc-0 receives no "plcupload" call.
        const BatchResult refused = jobs.run({records[0]}, again.upload("x")).value(0);
        QCOMPARE(refused.state, BatchResult::State::failed);
        QVERIFY2(refused.reason.contains("Nothing was sent."), qPrintable(refused.reason));
        QVERIFY(!fleet.control(0, "take_calls").toStringList().contains("plcupload"));
        // Removes the blocking file so the next part starts from a clean state.
        QVERIFY(QFile::remove(history));

        // One found not writable before the question: shown there without a safety net, and sent
        // to when the user goes on.
        fleet.control(0, "put_program_file", {"old.py", QByteArray("old once more")});
        // This time the blocker exists before the preview. The preview then fails for plc-0, but
        // the program was still downloaded.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BatchSafetyNet unkept(dir.filePath("program.tgz"), true);
        const BatchResult found = jobs.run({records[0]}, unkept.preview()).value(0);
        QCOMPARE(found.state, BatchResult::State::failed);
        const BatchSafetyNet::Controller blocked = unkept.controllers({records[0]}, {found}).value(0);
        QVERIFY(blocked.preview.downloaded);
        // Without a writable history the controller has no safety net, and the reason names the
        // history path.
        QVERIFY(!blocked.safety_net());
        QVERIFY2(blocked.no_safety_net_reason().contains(history), qPrintable(blocked.no_safety_net_reason()));
        BatchUploadConfirm asked("Upload program.tgz to 1 controller?", {blocked});
        QCOMPARE(asked.findChild<QTableWidget *>("tbl_controllers")->item(0, 3)->text(), QStringLiteral("no safety net"));
        QVERIFY(asked.findChild<QLabel *>("lbl_summary")->text().contains("cannot be kept on this computer"));
        fleet.control(0, "take_calls");
        // Because the question already showed plc-0 without a safety net, the upload goes ahead
        // when the user accepts.
        QCOMPARE(jobs.run({records[0]}, unkept.upload("x")).value(0).state, BatchResult::State::done);
        QVERIFY(fleet.control(0, "take_calls").toStringList().contains("plcuploadclean"));
        QVERIFY(QFile::remove(history));
    }

    // Upload, download into a folder per controller, and both logs, on many controllers with a
    // hanging one among them; an archive that cannot be used reaches no controller.
    void batch_jobs_on_many()
    {
        // Three controllers in Hall A. Controller 2 hangs and must end as failed and unreachable
        // in every job without holding up the others.
        EmulatorFleet fleet;
        QVERIFY(fleet.start(3, {{2, "hang"}}));
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n)
            records.append(fleet.record(n, "Hall A", 1));
        FleetJobs jobs([](const OrvoSettings &record) { return create_server_proxy(record); });
        // Calls a service method on one emulated controller directly, outside the batch jobs.
        auto service = [&](int n, const char *method) { return create_server_proxy(fleet.record(n))->call(method); };

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("prog/lib"));
        for (const char *name : {"prog/main.py", "prog/lib/util.py"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("# ") + name + "\n");
        }
        QCOMPARE(QProcess::execute("tar", {"-czf", dir.filePath("program.tgz"), "-C", dir.path(), "prog"}), 0);
        fleet.control(0, "put_program_file", {"old.py", QByteArray("old")});

        // A plain .py file is not an archive. Every controller fails with the extraction reason
        // before anything is sent, and controllers 0 and 1 receive no call.
        QVector<BatchResult> results = jobs.run(records, BatchJobs::upload(dir.filePath("prog/main.py"), true));
        QCOMPARE(results[0].state, BatchResult::State::failed);
        QVERIFY2(results[1].reason.contains("Cannot extract the archive; nothing was sent."), qPrintable(results[1].reason));
        for (int n : {0, 1})
            QCOMPARE(fleet.control(n, "take_calls").toStringList(), QStringList());

        // With the real archive, controllers 0 and 1 are done. The hanging controller is failed
        // and also marked unreachable.
        results = jobs.run(records, BatchJobs::upload(dir.filePath("program.tgz"), true));
        QCOMPARE(results[0].state, BatchResult::State::done);
        QCOMPARE(results[1].state, BatchResult::State::done);
        QCOMPARE(results[2].state, BatchResult::State::failed);
        QVERIFY(results[2].unreachable);
        // Controller 0 held only old.py. After the upload its list is exactly the archive's two
        // files.
        QStringList files = service(0, "get_filelist").toStringList();
        files.sort();
        QCOMPARE(files, QStringList({"lib/util.py", "main.py"}));

        const QString target = dir.filePath("fleet");
        // Downloads into target/<folder>/<name>/program, keeping the archive's subfolders such as
        // lib.
        results = jobs.run(records, BatchJobs::download(target));
        QCOMPARE(results[0].state, BatchResult::State::done);
        QCOMPARE(results[1].state, BatchResult::State::done);
        QCOMPARE(results[2].state, BatchResult::State::failed);
        QFile main(target + "/Hall A/plc-1/program/lib/util.py");
        QVERIFY(main.open(QIODevice::ReadOnly));
        QCOMPARE(main.readAll(), QByteArray("# prog/lib/util.py\n"));
        // The failed controller leaves no folder behind.
        QVERIFY(!QFileInfo::exists(target + "/Hall A/plc-2"));
        // A folder already there is never overwritten.
        results = jobs.run(records.mid(0, 1), BatchJobs::download(target));
        // A second download into the same target meets plc-0's existing folder and reports that it
        // already exists instead of overwriting it.
        QVERIFY2(results[0].reason.contains("already exists"), qPrintable(results[0].reason));

        // The explicit size of 24 keeps every byte of the literal, the trailing CR and LF
        // included.
        const QByteArray raw("started \x1b[31mred\x1b[0m\r\n", 24);
        fleet.control(1, "append_log", {"app", raw});
        // fill_log sets the service log to 50000 bytes. service.log must come back with exactly
        // that size.
        fleet.control(1, "fill_log", {"daemon", 50000});
        // Only plc-1 is fetched, because it alone has prepared logs.
        results = jobs.run(records.mid(1, 1), BatchJobs::fetch_logs(target));
        QCOMPARE(results[0].state, BatchResult::State::done);
        QFile program(target + "/Hall A/plc-1/program.log");
        QVERIFY(program.open(QIODevice::ReadOnly));
        QVERIFY(program.readAll().endsWith(raw));  // as the service holds it
        QCOMPARE(QFileInfo(target + "/Hall A/plc-1/service.log").size(), 50000);
    }
};

// Provides main(), which creates the application object the window and dialog tests need and runs
// every slot of TestOverview.
QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
