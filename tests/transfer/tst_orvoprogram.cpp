/*
 * Drives the OrvoProgram dialog, the ProgramVersions window and the upload confirmation against
 * the emulator. The tests cover unpacking archives and folders, sending them file by file, the
 * optional rsc configuration with its reset question, downloads and saving the start program
 * settings. initTestCase points TMPDIR at temp_, and cleanup fails any test that leaves an entry
 * there. Most tests open the modal dialog with run_open, click inside its event loop from a zero
 * timer, and then close it. File dialogs, message boxes and the confirmation are answered from
 * f_'s prepared values and recorded for comparison. Kept versions are read back through
 * VersionHistory after uploads and restores.
 */
#include "TransferFixture.h"
#include "connection/SettingsStore.h"
#include "transfer/ArchiveExtract.h"
#include "transfer/HistorySettings.h"
#include "transfer/OrvoProgram.h"
#include "transfer/ProgramVersions.h"
#include "transfer/VersionCompare.h"
#include "transfer/VersionHistory.h"
#include "widgets/WorkerDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QProgressBar>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QFileSystemModel>

// The program dialog against the emulator: archives built by Python unpacked and sent file by
// file, the Lumexa upload and its answers, the downloads, and saving the start program.
class TestOrvoProgram : public QObject {
    Q_OBJECT

    TransferFixture f_;
    QTemporaryDir temp_;  // TMPDIR of the dialog: every unpack folder must be gone afterwards

    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        return w.findChild<T *>(QString::fromLatin1(name));
    }

    // Runs `work` inside the open dialog, then closes it with Cancel.
    static int run_open(OrvoProgram &dialog, const std::function<void()> &work)
    {
        // A zero timer fires once exec has entered the dialog's event loop, so work runs with the
        // dialog open and modal. The reject afterwards makes exec return if work did not close it.
        QTimer::singleShot(0, &dialog, [&] {
            work();
            if (dialog.isVisible())
                dialog.reject();
        });
        // exec's result: Rejected unless work accepted the dialog.
        return dialog.exec();
    }

    // Uploads an archive of `kind` through the Upload button.
    void upload(OrvoProgram &dialog, const QString &kind, bool tgz, bool lumexa, bool clear = false)
    {
        // Built once per kind in the work folder and reused when the file already exists.
        f_.chosen = f_.work.filePath(kind);
        QVERIFY(QFile::exists(f_.chosen) || make_archive(kind, f_.chosen));
        run_open(dialog, [&] {
            // Index 1 is TAR and 0 is ZIP, matching the dialog titles checked in upload_root_rule.
            child<QComboBox>(dialog, "cbb_format")->setCurrentIndex(tgz ? 1 : 0);
            child<QCheckBox>(dialog, "cbx_lumexa")->setChecked(lumexa);
            child<QCheckBox>(dialog, "cbx_clear")->setChecked(clear);
            child<QPushButton>(dialog, "btn_program_upload")->click();
        });
    }

    // The messages recorded from index first on, so one step of a test is checked without the
    // earlier ones.
    QStringList boxes_from(int first) const { return f_.boxes.mid(first); }

    // Writes a program folder below the test's work folder; its path.
    QString program_folder(const QString &name, const QMap<QString, QByteArray> &files)
    {
        const QString folder = f_.work.filePath(name);
        for (auto it = files.begin(); it != files.end(); ++it) {
            // Stops at the first failed write and returns an empty path.
            if (!write_file(folder + "/" + it.key(), it.value()))
                return {};
        }
        return folder;
    }

    // Sends a folder through the program dialog with the folder on Orvo emptied first.
    void upload_clean(OrvoProgram &dialog, const QString &folder)
    {
        // The dialog is never opened here: the clear box is set and upload_folder is called
        // directly.
        child<QCheckBox>(dialog, "cbx_clear")->setChecked(true);
        dialog.upload_folder(folder);
    }

    QString history() const { return HistorySettings::history_folder(f_.manager->settings()); }

    // The files of a kept version with their content.
    QMap<QString, QByteArray> files_of(const VersionHistory::Version &version)
    {
        QTemporaryDir dir;
        // Unpacks into a temporary folder that is removed on return; keys are the unpacked file
        // names only, so folders never appear in the map.
        const DownloadedProgram::Result unpacked = VersionCompare::unpack(version, dir.path());
        QMap<QString, QByteArray> files;
        for (const QString &name : unpacked.tree.files)
            files.insert(name, read_file(dir.filePath(name)));
        return files;
    }

    // "name: change" of each row a comparison window shows.
    static QStringList rows_of(QDialog &window)
    {
        QStringList rows;
        // A window without this tree gives no rows. Sorting makes the comparison independent of
        // item order.
        auto *tree = window.findChild<QTreeWidget *>("tree_changes");
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
            rows << tree->topLevelItem(i)->text(0) + ": " + tree->topLevelItem(i)->text(1);
        rows.sort();
        return rows;
    }

private slots:
    void initTestCase()
    {
        f_.init_test_case();
        // Set once for the whole run, so the folders the dialog unpacks into fall under temp_ and
        // cleanup can see any that remain.
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
    }

    void init()
    {
        QVERIFY(f_.connect());
        // old.py is on the controller at the start of every test, which is why many expected
        // listings include it.
        QVERIFY(f_.emulator->control("put_program_file", {"old.py", QByteArray("old")}).toBool());
    }

    void cleanup()
    {
        f_.disconnect();
        // Any file or folder left in temp_ fails the test that left it.
        QCOMPARE(QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void opening_fills_and_applies_the_level_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
        QTest::newRow("4") << 4;
    }

    void opening_fills_and_applies_the_level()
    {
        QFETCH(int, level);
        f_.disconnect();
        // Reconnects at the row's level.
        QVERIFY(f_.connect(level));
        f_.emulator->control("put_program_file", {"program.py", QByteArray("p")});
        // The hidden file and the lib folder do not appear among the start program choices; the
        // list below is the empty item and the two .py files.
        f_.emulator->control("put_program_file", {".placeholder", QByteArray()});
        f_.emulator->control("put_program_file", {"lib/a.py", QByteArray("a")});
        QVariantMap config = f_.emulator->control("config").toMap();
        config["plcarguments"] = "-v x";
        config["plcworkdir_set_uid"] = 1;
        config["plcprogram_watchdog"] = 30;
        f_.emulator->control("set_config_values", {config});
        OrvoProgram dialog;
        QStringList items;
        run_open(dialog, [&] {
            auto *programs = child<QComboBox>(dialog, "cbb_plcprogram");
            for (int i = 0; i < programs->count(); ++i)
                items << programs->itemText(i);
            QCOMPARE(programs->currentText(), QStringLiteral("program.py"));
            QCOMPARE(child<QLineEdit>(dialog, "txt_plcarguments")->text(), QStringLiteral("-v x"));
            QVERIFY(child<QCheckBox>(dialog, "cbx_plcworkdir_set_uid")->isChecked());
            QCOMPARE(child<QSpinBox>(dialog, "sbx_plcprogram_watchdog")->value(), 30);
            // Filling the form from the config does not count as a change.
            QVERIFY(!dialog.changed());
            // The start program choice needs level 4, upload needs 3, while the process image
            // download and the watchdog are enabled at every level tested, 2 to 4.
            QCOMPARE(programs->isEnabled(), level >= 4);
            QCOMPARE(child<QPushButton>(dialog, "btn_program_upload")->isEnabled(), level >= 3);
            QVERIFY(child<QPushButton>(dialog, "btn_procimg_download")->isEnabled());
            QVERIFY(child<QSpinBox>(dialog, "sbx_plcprogram_watchdog")->isEnabled());
        });
        QCOMPARE(items, QStringList({"", "lib/a.py", "program.py"}));
        // Closing with Cancel leaves plcprogram on the controller as it was.
        QCOMPARE(f_.emulator->control("config").toMap().value("plcprogram").toString(), QStringLiteral("program.py"));
        // A dialog of fixed size that its whole form fits in.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QVERIFY(dialog.width() >= dialog.minimumSizeHint().width());
        QVERIFY(dialog.height() >= dialog.minimumSizeHint().height());
    }

    void without_connection_or_config_it_does_not_open()
    {
        OrvoProgram dialog;
        // exec is called directly: the dialog must reject at once, first with the emulator failing
        // and then with no connection, or the test would wait. No message appears in either case.
        f_.emulator->control("misbehave", {"fault", -1});
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        f_.emulator->control("misbehave", {"", 0});
        f_.manager->kelmond_disconnect();
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(f_.boxes.isEmpty());
    }

    // Before anything reaches the controller, its program is downloaded and compared; the user
    // sees the difference and may cancel; nothing to change, nothing is sent.
    void confirmation_before_upload()
    {
        OrvoProgram dialog;
        f_.emulator->take_calls();
        // The confirmation is answered with Reject.
        f_.confirm_answer = QDialog::Rejected;
        upload(dialog, "thirty_zip", false, false, true);
        QCOMPARE(f_.previews.size(), 1);
        const UploadPreview::Preview first = f_.previews.takeFirst();
        QVERIFY(first.downloaded);
        QCOMPARE(first.files.count(TreeCompare::Change::Added), 30);
        QCOMPARE(first.files.count(TreeCompare::Change::Removed), 1);  // old.py goes with the folder emptied
        QStringList calls = f_.emulator->take_calls();
        QVERIFY(calls.contains("plcdownload"));
        // Not even the clearing is sent: it waits for the confirmation too.
        QVERIFY(!calls.contains("plcuploadclean"));
        QVERIFY(!calls.contains("plcupload"));

        f_.confirm_answer = QDialog::Accepted;
        // Without clearing, old.py is one Kept file and all 30 archive files are uploaded.
        upload(dialog, "thirty_zip", false, false, false);
        QCOMPARE(f_.previews.takeFirst().files.count(TreeCompare::Change::Kept), 1);
        QCOMPARE(f_.emulator->take_calls().count("plcupload"), 30);
        // What the upload replaced is kept on this computer.
        const QString history = UploadConfirm::history_folder(f_.manager->settings());
        const QVector<VersionHistory::Version> versions = VersionHistory(history).list();
        QCOMPARE(versions.size(), 1);
        // The kept version is a non-empty program.zip in its own folder.
        QVERIFY(QFileInfo(versions.first().folder + "/program.zip").size() > 0);

        // A history that cannot be written: the user is asked and may go on.
        QVERIFY(QDir(history).removeRecursively());
        // A plain file where the history folder should be makes keeping the version fail.
        QVERIFY(write_file(history, "a file where the folder belongs"));
        f_.emulator->control("put_program_file", {"f01.py", QByteArray("changed")});
        // No answers the "Upload anyway?" question.
        f_.answers.enqueue(QMessageBox::No);
        const int asked = f_.boxes.size();
        upload(dialog, "thirty_zip", false, false, false);
        f_.previews.clear();
        // Exactly one message, the question, and nothing is sent.
        QCOMPARE(boxes_from(asked).size(), 1);
        QVERIFY(boxes_from(asked).first().contains("Upload anyway?"));
        QCOMPARE(f_.emulator->take_calls().count("plcupload"), 0);
        QVERIFY(QFile::remove(history));
        // f01.py is put back to the content the archive holds, so the controller matches the
        // archive again.
        f_.emulator->control("put_program_file", {"f01.py", QByteArray("x = 1\n")});

        // The same again: nothing to ask and nothing to send.
        const int before = f_.boxes.size();
        upload(dialog, "thirty_zip", false, false, false);
        // No confirmation is shown when nothing differs.
        QVERIFY(f_.previews.isEmpty());
        QCOMPARE(boxes_from(before), QStringList{"Information: Nothing to upload: the controller has the same files"});
        QCOMPARE(f_.emulator->take_calls().count("plcupload"), 0);
    }

    // Upload A, upload B, restore A: the controller has A again, with nothing of B left, and
    // the history keeps B, the program the restore replaced.
    void restore_round_trip()
    {
        // Starts from an empty history so the version indices below are exact.
        QVERIFY(QDir(history()).removeRecursively());
        const QMap<QString, QByteArray> a{{"main.py", "print('A')\n"}, {"lib/x.py", "X = 1\n"}};
        const QMap<QString, QByteArray> b{{"main.py", "print('B')\n"}, {"extra.py", "only in B\n"}};
        OrvoProgram dialog;
        upload_clean(dialog, program_folder("a", a));
        upload_clean(dialog, program_folder("b", b));
        // The clean upload of b removed a's files, the lib folder included.
        QCOMPARE(f_.program_files(), QStringList({"extra.py", "main.py"}));
        QVector<VersionHistory::Version> versions = VersionHistory(history()).list();
        // One version kept before each upload, newest first: versions[0] holds a (kept before b),
        // versions[1] old.py (kept before a).
        QCOMPARE(versions.size(), 2);
        QCOMPARE(files_of(versions[0]), a);
        QCOMPARE(files_of(versions[1]), (QMap<QString, QByteArray>{{"old.py", "old"}}));

        f_.previews.clear();
        f_.emulator->take_calls();
        dialog.restore_version(versions[0]);
        // The same confirmation as any upload, with the folder emptied first.
        QCOMPARE(f_.previews.size(), 1);
        const UploadPreview::Preview &preview = f_.previews.first();
        QVERIFY(preview.downloaded);
        // From b to a: main.py changed, lib/x.py added and extra.py removed, one of each.
        QCOMPARE(preview.files.count(TreeCompare::Change::Changed), 1);
        QCOMPARE(preview.files.count(TreeCompare::Change::Added), 1);
        QCOMPARE(preview.files.count(TreeCompare::Change::Removed), 1);
        QVERIFY(f_.emulator->take_calls().contains("plcuploadclean"));
        QCOMPARE(f_.program_files(), QStringList({"lib", "lib/x.py", "main.py"}));
        QCOMPARE(read_file(f_.program_dir() + "/main.py"), QByteArray("print('A')\n"));
        versions = VersionHistory(history()).list();
        // The restore kept b, which is now the newest version.
        QCOMPARE(versions.size(), 3);
        QCOMPARE(files_of(versions[0]), b);

        // Cancelled at the confirmation: nothing is sent and nothing more is kept.
        f_.confirm_answer = QDialog::Rejected;
        dialog.restore_version(versions[0]);
        QCOMPARE(f_.program_files(), QStringList({"lib", "lib/x.py", "main.py"}));
        QCOMPARE(VersionHistory(history()).list().size(), 3);

        // A kept archive that was damaged on disk is refused before anything reaches Orvo.
        f_.confirm_answer = QDialog::Accepted;
        // The kept archive is overwritten with data that is not a whole archive.
        QVERIFY(write_file(VersionHistory::archive_of(versions[0]), "PK\x03\x04 damaged"));
        f_.boxes.clear();
        f_.emulator->take_calls();
        dialog.restore_version(versions[0]);
        QCOMPARE(f_.boxes.size(), 1);
        QVERIFY2(f_.boxes.first().startsWith("Error: The kept version cannot be unpacked"), qPrintable(f_.boxes.first()));
        // Refused before anything is uploaded.
        QVERIFY(!f_.emulator->take_calls().contains("plcupload"));
    }

    // The versions window: the list, Compare of two versions and of a version with a folder in
    // the confirmation's view, Open, a note edited, Restore through the program dialog.
    void versions_window()
    {
        QVERIFY(QDir(history()).removeRecursively());
        const QString a = program_folder("va", {{"main.py", "print('A')\n"}, {"lib/x.py", "X = 1\n"}});
        const QString b = program_folder("vb", {{"main.py", "print('B')\n"}, {"extra.py", "only in B\n"}});
        OrvoProgram dialog;
        upload_clean(dialog, a);
        upload_clean(dialog, b);
        // The three clean uploads keep, newest first, B, A and the first state with old.py.
        upload_clean(dialog, a);  // keeps B

        QList<QDialog *> shown;
        QStringList rows;
        QString opened;
        // Each window the versions window would show is handed here instead, for its rows and, for
        // Open, the folder it shows.
        ProgramVersions::set_viewer([&](QDialog &window) {
            shown << &window;
            rows = rows_of(window);
            if (auto *files = window.findChild<QTreeView *>("tree_files"))
                opened = static_cast<QFileSystemModel *>(files->model())->rootPath();
            if (!opened.isEmpty()) {
                QCOMPARE(tree_of(opened), QStringList({"lib", "lib/x.py", "main.py"}));
                // The opened files are read-only: the owner write bit is clear.
                QVERIFY(!(QFileInfo(opened + "/main.py").permissions() & QFileDevice::WriteOwner));
            }
        });
        int restored = 0;
        // Restore calls back into the program dialog, so it goes through the same confirmation as
        // any upload.
        ProgramVersions versions(f_.manager->settings(), [&](const VersionHistory::Version &version) {
            ++restored;
            dialog.restore_version(version);
        });
        auto *table = child<QTableWidget>(versions, "tbl_versions");
        QCOMPARE(table->rowCount(), 3);
        // Column 1 shows the connection's name and column 4 the note a kept version gets before an
        // upload.
        QCOMPARE(table->item(0, 1)->text(), f_.manager->settings().name);
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("Before an upload"));
        auto *compare = child<QPushButton>(versions, "btn_compare");
        // Nothing selected, so no comparison is possible.
        QVERIFY(!compare->isEnabled());

        // B (newest) beside A: older before, newer after.
        versions.select_rows({0, 1});
        // Two rows allow Compare, while Open stays disabled.
        QVERIFY(compare->isEnabled() && !child<QPushButton>(versions, "btn_open")->isEnabled());
        compare->click();
        QCOMPARE(shown.size(), 1);
        // From A to B: extra.py added, lib/x.py removed, main.py changed.
        QCOMPARE(rows, QStringList({"extra.py: added", "lib/x.py: removed", "main.py: changed"}));

        // A beside the folder of B, as an upload of the folder would see it.
        versions.select_rows({1});
        f_.chosen = b;
        child<QPushButton>(versions, "btn_compare_folder")->click();
        // Comparing with a folder asks for a folder, not a file.
        QCOMPARE(f_.dialogs.last().mode, FileDialogs::Request::Mode::Folder);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(rows, QStringList({"extra.py: added", "lib/x.py: removed", "main.py: changed"}));
        f_.chosen = a;
        child<QPushButton>(versions, "btn_compare_folder")->click();
        // A beside its own folder: every file unchanged.
        QCOMPARE(rows, QStringList({"lib/x.py: unchanged", "main.py: unchanged"}));

        // Opens row 1, which is A; the viewer hook checks the unpacked files lib, lib/x.py and
        // main.py.
        child<QPushButton>(versions, "btn_open")->click();
        QVERIFY(!opened.isEmpty());

        // A note edited in the list is kept in the version.
        table->item(1, 4)->setText("commissioning, line 2");
        // Editing a note cell saves it at once.
        QCOMPARE(VersionHistory(history()).list().value(1).meta.note, QStringLiteral("commissioning, line 2"));

        // Restore of B (newest): the list shows the version it replaced at the top.
        versions.select_rows({0});
        child<QPushButton>(versions, "btn_restore")->click();
        QCOMPARE(restored, 1);
        QCOMPARE(read_file(f_.program_dir() + "/main.py"), QByteArray("print('B')\n"));
        // The restore kept the replaced A, so the table reloads with 4 rows.
        QCOMPARE(table->rowCount(), 4);
        // Back to the real viewer for later tests.
        ProgramVersions::set_viewer({});

        // Without the right to upload, nothing can be restored.
        ProgramVersions read_only(f_.manager->settings(), {});
        read_only.select_rows({0});
        QVERIFY(!child<QPushButton>(read_only, "btn_restore")->isEnabled());
        QVERIFY(child<QPushButton>(read_only, "btn_open")->isEnabled());
    }

    // The bounds of the history and the confirmation turned on again after "do not show again".
    void safety_net_settings()
    {
        const OrvoSettings record = f_.manager->settings();
        // Starts with the confirmation turned off for this connection.
        HistorySettings::set_confirmation_shown(record, false);
        ProgramVersions versions(record, {});
        auto *show = child<QCheckBox>(versions, "cbx_show_changes");
        QVERIFY(!show->isChecked());
        show->setChecked(true);
        // Checking the box removes the stored skip key, and the confirmation is shown again.
        QVERIFY(!settings().value(UploadConfirm::skip_key(record)).isValid());
        QVERIFY(HistorySettings::confirmation_shown(record));

        // The defaults are 20 versions and 500 MB.
        QCOMPARE(child<QSpinBox>(versions, "sbx_max_versions")->value(), 20);
        QCOMPARE(child<QSpinBox>(versions, "sbx_max_mb")->value(), 500);
        child<QSpinBox>(versions, "sbx_max_versions")->setValue(3);
        child<QSpinBox>(versions, "sbx_max_mb")->setValue(40);
        QCOMPARE(settings().value("history/max_versions").toInt(), 3);
        QCOMPARE(settings().value("history/max_mb").toInt(), 40);
        // MB counts 1000 × 1000 bytes: 40 gives 40,000,000.
        QCOMPARE(HistorySettings::limits().max_bytes, qint64(40) * 1000 * 1000);
        // Values set by hand out of range are brought into it.
        settings().setValue("history/max_versions", -5);
        // A stored value below range, such as -5, reads as the minimum 1.
        QCOMPARE(HistorySettings::limits().max_versions, 1);
        // Removed so that later tests see the defaults.
        settings().remove("history/max_versions");
        settings().remove("history/max_mb");
    }

    // A download that fails leaves no safety net: the user is told and may still go on.
    void upload_without_safety_net()
    {
        OrvoProgram dialog;
        // The download before the upload is answered with data that cannot be read as an archive.
        f_.emulator->control("serve_download", {QByteArray("PK\x03\x04 not a whole archive")});
        f_.emulator->take_calls();
        f_.confirm_answer = QDialog::Rejected;
        upload(dialog, "thirty_zip", false, false);
        QCOMPARE(f_.previews.size(), 1);
        // The preview is marked as not downloaded and carries a problem text.
        QVERIFY(!f_.previews.first().downloaded);
        QVERIFY(!f_.previews.first().problem.isEmpty());
        QCOMPARE(f_.emulator->take_calls().count("plcupload"), 0);

        f_.confirm_answer = QDialog::Accepted;
        // Accepting anyway sends all 30 files.
        upload(dialog, "thirty_zip", false, false);
        QCOMPARE(f_.emulator->take_calls().count("plcupload"), 30);
    }

    // "Do not show again" holds for this connection: no download, no question.
    void confirmation_not_shown_again()
    {
        OrvoProgram dialog;
        // This answerer ticks "do not show again" and accepts.
        UploadConfirm::set_answerer([this](UploadConfirm &confirm) {
            confirm.set_do_not_show_again(true);
            f_.previews << confirm.preview();
            return int(QDialog::Accepted);
        });
        upload(dialog, "thirty_zip", false, false);
        f_.init_test_case();  // the recording answerer again
        QCOMPARE(f_.previews.size(), 1);
        f_.emulator->control("put_program_file", {"f00.py", QByteArray("changed")});
        f_.emulator->take_calls();
        upload(dialog, "thirty_zip", false, false);
        // Still only the first preview: the second upload asks nothing.
        QCOMPARE(f_.previews.size(), 1);
        const QStringList calls = f_.emulator->take_calls();
        // No comparison download either.
        QVERIFY(!calls.contains("plcdownload"));
        QCOMPARE(calls.count("plcupload"), 30);
        // Removes the skip key so later tests are asked again.
        settings().remove(UploadConfirm::skip_key(f_.manager->settings()));
    }

    // The root rule seen from the controller: which names arrive, and whether the Lumexa
    // configuration goes its own way.
    void upload_root_rule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tgz");
        QTest::addColumn<bool>("lumexa");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("boxes");
        const QString success = "Success: The PLC program was transferred successfully.";
        // Shown when the configured start program is neither among the uploaded files nor on the
        // controller.
        const QString no_start = "Warning: The selected PLC start program \"program.py\" is neither in the uploaded files "
                                 "nor on Orvo.\nCheck the PLC start program field.";
        const QStringList program{"lib", "lib/helper.py", "old.py", "program.py"};
        const QStringList one_folder{"a", "old.py", "sub", "sub/b"};
        // The one folder's content a and sub/b arrives at the top, beside old.py; program.py is
        // nowhere, so the warning follows.
        QTest::newRow("one folder") << "one_folder" << false << false << one_folder << "program.py" << QStringList{success, no_start};
        // Nothing to miss: no start program chosen, or one that was on Orvo before.
        QTest::newRow("no start program") << "one_folder" << false << false << one_folder << "" << QStringList{success};
        QTest::newRow("start program already on Orvo") << "one_folder" << false << false << one_folder << "old.py"
                                                       << QStringList{success};
        // The archive's folder content arrives, and with the box off its rsc file is not sent as
        // configuration.
        QTest::newRow("folder and rsc, lumexa off") << "tgz" << true << false << program << "program.py" << QStringList{success};
        // Loose files with an rsc file: x.rsc is uploaded as an ordinary file, program.py is
        // missing, and with the box on the error says no configuration was found.
        QTest::newRow("flat files and rsc, lumexa on")
            << "flat_rsc" << false << true << QStringList{"a.py", "b.py", "old.py", "x.rsc"} << "program.py"
            << QStringList{success, no_start, "Error: There is no Lumexa configuration in this archive."};
    }

    void upload_root_rule()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tgz);
        QFETCH(bool, lumexa);
        QFETCH(QStringList, files);
        QFETCH(QString, start);
        QFETCH(QStringList, boxes);
        QVariantMap config = f_.emulator->control("config").toMap();
        // The start program is set before the dialog opens, since the warning depends on it.
        config["plcprogram"] = start;
        f_.emulator->control("set_config_values", {config});
        OrvoProgram dialog;
        upload(dialog, kind, tgz, lumexa);
        QCOMPARE(f_.program_files(), files);
        QCOMPARE(f_.boxes, boxes);
        // No row sends a configuration, not even the one with the box on.
        QVERIFY(!f_.emulator->take_calls().contains("set_lumexarsc"));
        QCOMPARE(f_.dialogs.last().title, tgz ? QStringLiteral("Upload content of TAR archive") : QStringLiteral("Upload content of ZIP archive"));
        // The chosen archive is remembered for the next upload.
        QCOMPARE(f_.manager->settings().last_file_upload, f_.chosen);
    }

    // A folder is taken as an archive's content is: one program folder beside config.rsc sends
    // the folder's files and the configuration; a folder without one says so.
    void folder_upload_follows_the_root_rule()
    {
        const QDir work(f_.work.path());
        QVERIFY(work.mkpath("project/plant/lib"));
        QVERIFY(write_file(work.filePath("project/plant/program.py"), "print('folder')\n"));
        QVERIFY(write_file(work.filePath("project/plant/lib/helper.py"), "x = 1\n"));
        QVERIFY(write_file(work.filePath("project/config.rsc"), R"({"Devices": ["from the folder"]})"));
        // Yes answers the reset question.
        f_.answers << QMessageBox::Yes;
        f_.chosen = work.filePath("project");
        OrvoProgram dialog;
        run_open(dialog, [&] {
            child<QCheckBox>(dialog, "cbx_lumexa")->setChecked(true);
            child<QPushButton>(dialog, "btn_program_upload_folder")->click();
        });
        QCOMPARE(f_.dialogs.last().mode, FileDialogs::Request::Mode::Folder);
        // The files of project/plant arrive at the top; config.rsc is not among them.
        QCOMPARE(f_.program_files(), QStringList({"lib", "lib/helper.py", "old.py", "program.py"}));
        QCOMPARE(read_file(f_.program_dir() + "/program.py"), QByteArray("print('folder')\n"));
        // The emulator's first recorded configuration value is the folder's config.rsc.
        QCOMPARE(f_.emulator->control("lumexa").toList().value(0).toByteArray(), QByteArray(R"({"Devices": ["from the folder"]})"));
        QCOMPARE(f_.manager->settings().last_file_upload, f_.chosen);
        // The user's folder is read, never changed.
        QVERIFY(QFile::exists(work.filePath("project/config.rsc")));

        // The same files again would be "nothing to upload": one of them changes.
        QVERIFY(write_file(work.filePath("project/plant/program.py"), "print('folder, again')\n"));
        f_.boxes.clear();
        // plant itself has no config.rsc beside it, so the configuration step reports an error.
        f_.chosen = work.filePath("project/plant");
        run_open(dialog, [&] {
            child<QCheckBox>(dialog, "cbx_lumexa")->setChecked(true);
            child<QPushButton>(dialog, "btn_program_upload_folder")->click();
        });
        QCOMPARE(f_.boxes.last(), QStringLiteral("Error: There is no Lumexa configuration in this folder."));
    }

    // A program folder beside config.rsc in every compression the tar reader knows, with the
    // Lumexa box checked: the folder's files, then the reset question and the configuration.
    void tar_with_lumexa_configuration_data()
    {
        QTest::addColumn<QString>("kind");
        // Each row uses the same layout, packed without compression or with one of three
        // compressions.
        for (const char *kind : {"tgz", "tbz2", "txz", "tar"})
            QTest::newRow(kind) << kind;
    }

    void tar_with_lumexa_configuration()
    {
        QFETCH(QString, kind);
        f_.answers << QMessageBox::Yes;
        OrvoProgram dialog;
        upload(dialog, kind, true, true);
        QCOMPARE(f_.program_files(), QStringList({"lib", "lib/helper.py", "old.py", "program.py"}));
        QCOMPARE(read_file(f_.program_dir() + "/program.py"), QByteArray("print('hello')\n"));
        const QVariantList lumexa = f_.emulator->control("lumexa").toList();
        QCOMPARE(lumexa.value(0).toByteArray(), QByteArray(R"({"Devices": ["from the archive"]})"));
        // The second recorded value is true because Yes asked for the reset.
        QCOMPARE(lumexa.value(1), QVariant(true));
        QVERIFY(f_.boxes.last().startsWith("Success: The transfer of the Lumexa configuration and the reset"));
        // The reset question is asked exactly once.
        QVERIFY(f_.boxes.filter("Reset Kavrin driver: ").size() == 1);
        // The start program of the emulator's configuration was part of the upload: no notice.
        QVERIFY(f_.boxes.filter("Information:").isEmpty());
    }

    // A ZIP with "../evil", "/abs/x", a link to /etc and a file written through that link.
    void hostile_archive()
    {
        OrvoProgram dialog;
        upload(dialog, "evil_zip", false, false);
        // The entries outside the program folder never arrive, and neither does the link itself.
        // The file under the link's name arrives in a plain folder named link.
        QCOMPARE(f_.program_files(), QStringList({"good.py", "link", "link/through", "old.py"}));
        // Nothing was written one level above temp_.
        QVERIFY(!QFile::exists(QDir(temp_.path()).filePath("../evil")));
        // Three messages; the first is the question listing the skipped entries.
        QCOMPARE(f_.boxes.size(), 3);
        QVERIFY(f_.boxes[0].startsWith("Question: These entries of the archive were not unpacked"));
        for (const char *name : {"../evil", "/abs/x", "link (symbolic link)"})
            QVERIFY2(f_.boxes[0].contains(QLatin1String(name)), qPrintable(f_.boxes[0]));
    }

    // The question comes before anything is sent: No leaves the controller as it was, even
    // with its folder to be cleared first. A name of 4096 bytes is cut to a line.
    void skipped_entries_can_stop_the_upload_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tgz");
        QTest::newRow("zip") << "evil_zip" << false;
        QTest::newRow("long name") << "long_names" << true;
    }

    void skipped_entries_can_stop_the_upload()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tgz);
        // No answers the question about the skipped entries.
        f_.answers.enqueue(QMessageBox::No);
        OrvoProgram dialog;
        // With clearing on, which must not happen either.
        upload(dialog, kind, tgz, false, true);
        QCOMPARE(f_.boxes.size(), 1);
        QVERIFY(f_.boxes[0].startsWith("Question: These entries of the archive were not unpacked"));
        QVERIFY(f_.boxes[0].endsWith("Upload the other files?"));
        for (const QString &line : f_.boxes[0].split('\n'))
            QVERIFY2(line.size() <= 100, qPrintable(line));
        const QStringList calls = f_.emulator->take_calls();
        QVERIFY(!calls.contains("plcuploadclean"));
        QVERIFY(!calls.contains("plcupload"));
        // Only old.py: the controller is as it was.
        QCOMPARE(f_.program_files(), QStringList({"old.py"}));
    }

    // Unpacking and sending run behind the progress dialog: Cancel there stops between files,
    // and what was sent stays.
    void cancel_while_sending()
    {
        QTimer poll;
        bool cancelled = false;
        // The poll runs inside the dialog loops and clicks Cancel once, on the send job's progress
        // dialog.
        connect(&poll, &QTimer::timeout, [&] {
            auto *progress = qobject_cast<WorkerDialog *>(QApplication::activeModalWidget());
            if (!progress || cancelled)
                return;
            auto *bar = progress->findChild<QProgressBar *>();
            if (bar->maximum() != 30 || bar->value() < 3)  // the send job, not the unpacking
                return;
            cancelled = true;
            progress->findChild<QDialogButtonBox *>("btn_box")->button(QDialogButtonBox::Cancel)->click();
        });
        poll.start(10);
        OrvoProgram dialog;
        // Slows each call so the cancel lands partway through.
        f_.emulator->control("set_delay", {0.1});
        upload(dialog, "thirty_zip", false, false);
        f_.emulator->control("set_delay", {0});
        QVERIFY(cancelled);
        const int sent = f_.program_files().size() - 1;  // old.py was there before
        QVERIFY2(sent >= 3 && sent < 30, qPrintable(QString::number(sent)));
        QCOMPARE(f_.boxes, QStringList());  // the unpack folder's removal is checked after every test
    }

    // "tar -C dir ." holds "./": the archive's own folder, no warning.
    void archive_of_a_folder_by_dot()
    {
        OrvoProgram dialog;
        upload(dialog, "dot_folder", true, false);
        // Only the success message, no warning about the "./" entry.
        QCOMPARE(f_.boxes.value(0), QStringLiteral("Success: The PLC program was transferred successfully."));
        QVERIFY(f_.program_files().contains("program.py"));
        // With the box off, config.rsc is not uploaded.
        QVERIFY(!f_.program_files().contains("config.rsc"));
    }

    void refused_archives_send_nothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tgz");
        QTest::addColumn<QString>("box");
        QTest::newRow("no zip") << "plain" << false << "Error: The selected file is not a ZIP archive.";
        QTest::newRow("no tar") << "plain" << true << "Error: The selected file is not a TAR archive.";
        // A ZIP archive chosen as TAR is refused like any other non-TAR file.
        QTest::newRow("zip as tar") << "one_folder" << true << "Error: The selected file is not a TAR archive.";
        QTest::newRow("truncated") << "truncated" << true << "Error: Cannot extract the archive; nothing was sent.";
        QTest::newRow("truncated before a header") << "truncated_small" << true
                                                   << "Error: Cannot extract the archive; nothing was sent.\nThe archive is damaged";
        // The sparse entry is named with its size and the per-file limit.
        QTest::newRow("sparse 4.5 GiB") << "sparse_huge" << true
                                        << "Error: Cannot extract the archive; nothing was sent.\nThe archive's entry "
                                           "'./prog/huge.bin' is 4.5 GiB large; a transfer takes files of at most 256 MiB.";
        QTest::newRow("empty") << "empty_zip" << false << "No files to upload: No files found in the selected location or archive.";
    }

    void refused_archives_send_nothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tgz);
        QFETCH(QString, box);
        OrvoProgram dialog;
        // With clearing on, so even the clearing must not be sent.
        upload(dialog, kind, tgz, false, true);
        QCOMPARE(f_.boxes.size(), 1);
        QVERIFY2(f_.boxes[0].startsWith(box), qPrintable(f_.boxes[0]));
        const QStringList calls = f_.emulator->take_calls();
        QVERIFY(!calls.contains("plcupload"));
        QVERIFY(!calls.contains("plcuploadclean"));
    }

    void clearing_first()
    {
        OrvoProgram dialog;
        // Clearing off, so no plcuploadclean.
        upload(dialog, "one_folder", false, false, false);
        QVERIFY(!f_.emulator->take_calls().contains("plcuploadclean"));
        upload(dialog, "one_folder", false, false, true);
        // With clearing on, old.py is gone and only the archive's files remain.
        QCOMPARE(f_.program_files(), QStringList({"a", "sub", "sub/b"}));

        f_.boxes.clear();
        f_.emulator->take_calls();
        // The emulator answers the clearing with false.
        f_.emulator->control("set_clean_answer", {false});
        upload(dialog, "tgz", true, false, true);
        QCOMPARE(f_.boxes, QStringList{"Error: Cannot delete files on Orvo.\nUpload aborted. Try again."});
        // After the failed clearing, no file is sent.
        QVERIFY(!f_.emulator->take_calls().contains("plcupload"));
    }

    void refused_file_stops_the_upload()
    {
        // The controller refuses just one file of the archive.
        f_.emulator->control("refuse_uploads", {QStringList{"lib/helper.py"}});
        OrvoProgram dialog;
        upload(dialog, "tgz", true, true);
        QCOMPARE(f_.boxes, QStringList{"Error: Orvo cannot process some parts of the transmission."});
        // After the refused file, the configuration is not sent, even with the box on.
        QVERIFY(!f_.emulator->take_calls().contains("set_lumexarsc"));
    }

    // The Lumexa upload's file dialog takes any file: one over the limit (3 GiB made with
    // truncate) is refused before it is read.
    void lumexa_upload_of_a_too_large_file()
    {
        QFile big(f_.work.filePath("big.rsc"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(3) << 30));
        big.close();
        f_.chosen = big.fileName();
        OrvoProgram dialog;
        run_open(dialog, [&] { child<QPushButton>(dialog, "btn_lumexa_upload")->click(); });
        // The 3 GiB file is removed at once rather than left in the work folder.
        QFile::remove(big.fileName());
        QCOMPARE(f_.boxes, QStringList{QStringLiteral("Error: The file '%1' is 3 GiB large; a transfer takes files of at "
                                                      "most 256 MiB.").arg(big.fileName())});
        // The file is refused before the configuration call.
        QVERIFY(!f_.emulator->take_calls().contains("set_lumexarsc"));
    }

    void lumexa_answers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("box");
        const int yes = QMessageBox::Yes, no = QMessageBox::No;
        // Each code the emulator answers with maps to one message; -3 and -9 share one. Code 1 is
        // a saved configuration with a failed reset.
        QTest::newRow("0 reset") << 0 << yes << "Success: The transfer of the Lumexa configuration and the reset of Kavrin have been successfully executed.";
        QTest::newRow("0") << 0 << no << "Success: The Lumexa configuration was successfully transferred.";
        QTest::newRow("-1") << -1 << yes << "Error: Cannot process the transferred file.";
        QTest::newRow("-2") << -2 << yes << "Error: Cannot find main elements in Lumexa file.";
        QTest::newRow("-3") << -3 << yes << "Error: Cannot write Lumexa configuration on Orvo.";
        QTest::newRow("-4") << -4 << no << "Error: Cannot find contained devices on Orvo.\nThe configuration may be from a newer Lumexa version.";
        QTest::newRow("-5") << -5 << yes << "Error: Cannot load KVD catalog on Orvo.";
        QTest::newRow("-9") << -9 << yes << "Error: Cannot write Lumexa configuration on Orvo.";
        QTest::newRow("1") << 1 << yes << "Warning: The Lumexa configuration has been saved successfully.\nAn error occurred on Kavrin reset.";
    }

    void lumexa_answers()
    {
        QFETCH(int, code);
        QFETCH(int, answer);
        QFETCH(QString, box);
        f_.emulator->control("set_lumexa_answer", {code});
        f_.chosen = f_.work.filePath("mine.rsc");
        QVERIFY(write_file(f_.chosen, "{\"Devices\": []}"));
        // The answer to the reset question.
        f_.answers << QMessageBox::StandardButton(answer);
        OrvoProgram dialog;
        run_open(dialog, [&] { child<QPushButton>(dialog, "btn_lumexa_upload")->click(); });
        // Two messages: the reset question, then the result of the code.
        QCOMPARE(f_.boxes.size(), 2);
        QVERIFY(f_.boxes[0].startsWith("Reset Kavrin driver: Reset Kavrin driver after successfully uploading"));
        QCOMPARE(f_.boxes[1], box);
        QCOMPARE(f_.emulator->control("lumexa").toList().value(1), QVariant(answer == QMessageBox::Yes));
        // The file is remembered only when the code is 0.
        QCOMPARE(f_.manager->settings().last_lumexa_file, code == 0 ? f_.chosen : QString());
    }

    void lumexa_cancel_and_network_error()
    {
        f_.chosen = f_.work.filePath("mine.rsc");
        QVERIFY(write_file(f_.chosen, "{}"));
        OrvoProgram dialog;
        // Cancel at the reset question sends nothing.
        f_.answers << QMessageBox::Cancel;
        run_open(dialog, [&] { child<QPushButton>(dialog, "btn_lumexa_upload")->click(); });
        QVERIFY(!f_.emulator->take_calls().contains("set_lumexarsc"));
        f_.boxes.clear();
        // The emulator closes the connection while the call runs.
        f_.emulator->control("misbehave", {"close", -1});
        // Called directly, without opening the dialog.
        dialog.upload_lumexa(f_.chosen);
        f_.emulator->control("misbehave", {"", 0});
        QCOMPARE(f_.boxes.last(), QStringLiteral("Error: Network error while sending data to Orvo.\nTry again."));
    }

    // Downloads write what the service sent; the archives are ones our own unpacking reads.
    void downloads()
    {
        f_.emulator->control("put_program_file", {"lib/x.py", QByteArray("x")});
        OrvoProgram dialog;
        for (int format : {0, 1}) {
            f_.chosen = f_.work.filePath(format ? "down.tgz" : "down.zip");
            run_open(dialog, [&] {
                child<QComboBox>(dialog, "cbb_format")->setCurrentIndex(format);
                // With the box checked, config.rsc is part of the downloaded archive.
                child<QCheckBox>(dialog, "cbx_lumexa")->setChecked(true);
                child<QPushButton>(dialog, "btn_program_download")->click();
            });
            QTemporaryDir out;
            // Read back with the same extractor the uploads use.
            const auto r = ArchiveExtract::extract(f_.chosen, format ? ArchiveExtract::Format::Tar : ArchiveExtract::Format::Zip, out.path());
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(tree_of(out.path()), QStringList({"config.rsc", "lib", "lib/x.py", "old.py"}));
        }
        QCOMPARE(f_.manager->settings().last_zip_file, f_.work.filePath("down.zip"));
        QCOMPARE(f_.manager->settings().last_tar_file, f_.work.filePath("down.tgz"));
        QCOMPARE(f_.dialogs[0].title, QStringLiteral("Save ZIP archive"));
        // The first time the name is proposed in a real folder, never the working directory.
        const QFileInfo proposed(f_.dialogs[0].start_path);
        // The first proposed file is an absolute path in an existing folder other than the working
        // directory.
        QCOMPARE(proposed.fileName(), QStringLiteral("Emulator TCP.zip"));
        QVERIFY2(proposed.isAbsolute() && proposed.dir().exists() && proposed.absolutePath() != QDir::currentPath(),
                 qPrintable(proposed.filePath()));
        // The second download, the TGZ one, offers this filter.
        QCOMPARE(f_.dialogs[1].filter, QStringLiteral("TGZ archive (*.tgz);;All files (*.*)"));

        f_.chosen = f_.work.filePath("image.img");
        run_open(dialog, [&] { child<QPushButton>(dialog, "btn_procimg_download")->click(); });
        // The process image has 4096 bytes.
        QCOMPARE(read_file(f_.chosen).size(), 4096);
        QCOMPARE(f_.boxes.last(), "Success: Process image saved to:\n" + f_.chosen + ".");
        // Its folder is remembered for the next process image download.
        QCOMPARE(f_.manager->settings().last_dir_kavrin, f_.work.path());

        f_.chosen = f_.work.filePath("conf.rsc");
        run_open(dialog, [&] { child<QPushButton>(dialog, "btn_lumexa_download")->click(); });
        QVERIFY(read_file(f_.chosen).startsWith("{\"App\""));
        QCOMPARE(f_.boxes.last(), "Success: Lumexa configuration saved to:\n" + f_.chosen + ".");
    }

    void failed_download_leaves_no_file()
    {
        OrvoProgram dialog;
        f_.chosen = f_.work.filePath("failed.zip");
        run_open(dialog, [&] {
            // The emulator fails every call while all three downloads are tried.
            f_.emulator->control("misbehave", {"fault", -1});
            child<QPushButton>(dialog, "btn_program_download")->click();
            child<QPushButton>(dialog, "btn_lumexa_download")->click();
            child<QPushButton>(dialog, "btn_procimg_download")->click();
            f_.emulator->control("misbehave", {"", 0});
        });
        // A failed download leaves no file at the chosen path.
        QVERIFY(!QFile::exists(f_.chosen));
        QCOMPARE(f_.boxes, QStringList({"Error: Cannot load PLC program from Orvo.", "Error: Cannot load Lumexa file from Orvo.",
                                        "Error: Cannot load process image from Orvo."}));
    }

    // A file that cannot be written is named in the message of its own kind of download.
    void unwritable_file_is_reported_by_kind()
    {
        OrvoProgram dialog;
        // The chosen files sit in a folder that does not exist.
        const QString missing = f_.work.filePath("no/such/folder/");
        const struct {
            const char *button;
            const char *file;
            QString message;
        } cases[] = {
            {"btn_program_download", "p.zip", "Error: Cannot save the archive or extract the files.\nTry again."},
            {"btn_lumexa_download", "c.rsc", "Error: Cannot save the Lumexa configuration to:\n" + missing + "c.rsc\n"},
            {"btn_procimg_download", "i.img", "Error: Cannot save the process image to:\n" + missing + "i.img\n"},
        };
        for (const auto &c : cases) {
            f_.boxes.clear();
            f_.chosen = missing + c.file;
            run_open(dialog, [&] { child<QPushButton>(dialog, c.button)->click(); });
            QCOMPARE(f_.boxes.size(), 1);
            QVERIFY2(f_.boxes.last().startsWith(c.message), qPrintable(f_.boxes.last()));
            // No file appears for any of the three kinds.
            QVERIFY(!QFile::exists(f_.chosen));
        }
    }

    void saving_the_start_program()
    {
        f_.emulator->control("put_program_file", {"main.py", QByteArray("m")});
        QVariantMap config = f_.emulator->control("config").toMap();
        config["plcprogram"] = "gone.py";
        // An unknown key must survive the save.
        config["unknown_key"] = "kept";
        // A service with the old name of the Kavrin server gets it back under that name.
        config.remove("plcserver");
        config["plcslave"] = 1;
        f_.emulator->control("set_config_values", {config});
        OrvoProgram dialog;
        run_open(dialog, [&] {
            // The configured program is not in the list: the empty item, and OK refuses.
            QCOMPARE(child<QComboBox>(dialog, "cbb_plcprogram")->currentIndex(), 0);
            QVERIFY(dialog.changed());
            dialog.accept();
            // OK is refused without a start program; the first accept leads to no save question.
            QCOMPARE(f_.boxes.last(), QStringLiteral("Error: You must select a start program before uploading the settings."));
            child<QComboBox>(dialog, "cbb_plcprogram")->setCurrentText("main.py");
            child<QLineEdit>(dialog, "txt_plcarguments")->setText("--fast");
            // Refused: stays open, and the edits still count.
            f_.emulator->control("refuse_config", {"false"});
            dialog.accept();
            QVERIFY(dialog.isVisible());
            QVERIFY(f_.boxes.last().startsWith("Error: Cannot save settings on Orvo.\nTry saving"));
            QVERIFY(dialog.changed());
            // The emulator accepts saving again.
            f_.emulator->control("refuse_config", {""});
            dialog.accept();
            // The successful save closes the dialog.
            QVERIFY(!dialog.isVisible());
        });
        const QVariantMap saved = f_.emulator->control("config").toMap();
        QCOMPARE(saved["plcprogram"].toString(), QStringLiteral("main.py"));
        QCOMPARE(saved["plcarguments"].toString(), QStringLiteral("--fast"));
        QCOMPARE(saved["unknown_key"].toString(), QStringLiteral("kept"));
        // plcslave keeps its value and no plcserver key is added.
        QCOMPARE(saved.value("plcslave"), QVariant(1));
        QVERIFY(!saved.contains("plcserver"));
        // Two save questions: the refused save and the one that went through.
        QVERIFY(f_.boxes.filter("Question: Saving settings on Orvo.").size() == 2);
    }

    // A real file dialog: rejecting the program dialog (as the main window does when the
    // connection closes) rejects it too, and nothing is downloaded.
    void rejecting_closes_an_open_file_dialog()
    {
        // No answerer, so a real QFileDialog opens.
        FileDialogs::set_answerer({});
        OrvoProgram dialog;
        bool file_dialog_seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            auto *open = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!open || file_dialog_seen)
                return;
            file_dialog_seen = true;
            QCOMPARE(open->windowTitle(), QStringLiteral("Save ZIP archive"));
            // The file dialog is a child of the program dialog.
            QCOMPARE(open->parent(), &dialog);
            if (qEnvironmentVariableIsSet("PELLICON_GRAB"))
                dialog.grab().save(qEnvironmentVariable("PELLICON_GRAB") + "/diag_program.png");
            // Rejecting the program dialog also ends the file dialog it opened.
            dialog.reject();
        });
        poll.start(20);
        run_open(dialog, [&] {
            child<QComboBox>(dialog, "cbb_format")->setCurrentIndex(0);
            child<QPushButton>(dialog, "btn_program_download")->click();
        });
        // Puts the recording answerer back for later tests.
        f_.init_test_case();
        QVERIFY(file_dialog_seen);
        QVERIFY(!dialog.isVisible());
        // The download was never started.
        QVERIFY(!f_.emulator->take_calls().contains("plcdownload"));
    }

    void closing_with_unsaved_changes_asks()
    {
        OrvoProgram dialog;
        run_open(dialog, [&] {
            child<QLineEdit>(dialog, "txt_plcarguments")->setText("changed");
            // No answers "Quit without saving?", so the dialog stays open.
            f_.answers << QMessageBox::No;
            dialog.close();
            QVERIFY(dialog.isVisible());
            QCOMPARE(f_.boxes.last(), QStringLiteral("Question: Quit without saving?\nUnsaved changes will be lost."));
            // With no answer queued, the second close goes through.
            dialog.close();
            QVERIFY(!dialog.isVisible());
            // The edits are dropped.
            QCOMPARE(child<QLineEdit>(dialog, "txt_plcarguments")->text(), QString());
        });
        // Nothing was saved to the controller.
        QVERIFY(!f_.emulator->take_calls().contains("set_config"));
    }

    void format_choice_is_kept_and_gates_the_lumexa_box()
    {
        {
            OrvoProgram dialog;
            auto *format = child<QComboBox>(dialog, "cbb_format");
            // TAR enables the configuration box, ZIP disables it.
            format->setCurrentIndex(1);
            QVERIFY(child<QCheckBox>(dialog, "cbx_lumexa")->isEnabled());
            format->setCurrentIndex(0);
            QVERIFY(!child<QCheckBox>(dialog, "cbx_lumexa")->isEnabled());
            format->setCurrentIndex(1);
        }
        OrvoProgram again;
        // The last choice is stored and restored by the next dialog.
        QCOMPARE(child<QComboBox>(again, "cbb_format")->currentIndex(), 1);
        QVERIFY(child<QCheckBox>(again, "cbx_lumexa")->isEnabled());
        // Stored back to ZIP for later tests.
        settings().setValue("program/cbb_format_index", 0);
    }
};

QTEST_MAIN(TestOrvoProgram)
#include "tst_orvoprogram.moc"
