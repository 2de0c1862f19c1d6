/*
 * Drives the OrvoFiles window against the emulator held by TransferFixture, and checks results on
 * both sides: the emulator's recorded calls, program folder and config, and the local temporary
 * folder. init connects and points the watched folder at local_ before each test, and each test
 * then builds a fresh window. cleanup disconnects and empties that folder, so files made by one
 * test never reach the next. The helpers find widgets by object name, walk tree items by
 * slash-separated paths and select them as a user would. The window's message boxes, answers and
 * file dialogs go through f_'s recorded lists.
 */
#include "TransferFixture.h"
#include "connection/SettingsStore.h"
#include "support/PlainTextCheck.h"
#include "widgets/WidgetData.h"
#include "transfer/OrvoFiles.h"
#include "transfer/UploadFiles.h"
#include "widgets/WorkerDialog.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

// The file manager against the emulator: the local tree with its limit and selection rules,
// uploads in the background job with and without restart, downloads with their name checks and
// the overwrite question, delete, the start program, and the gating by the method list.
class TestOrvoFiles : public QObject {
    Q_OBJECT

    TransferFixture f_;
    // The local folder every window watches. cleanup empties and recreates it rather than deleting
    // it, so the same path stays usable for every test function.
    QTemporaryDir local_;

    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        // Returns null when no descendant has this object name; the tests dereference the result
        // directly.
        return w.findChild<T *>(QString::fromLatin1(name));
    }
    static QTreeWidget *tree(OrvoFiles &w, bool local)
    {
        // The local and the controller tree are told apart only by object name.
        return child<QTreeWidget>(w, local ? "tree_files_local" : "tree_files_orvo");
    }
    static QPushButton *button(OrvoFiles &w, const char *name) { return child<QPushButton>(w, name); }

    // The item of a path ("a/b/c") in a tree.
    static QTreeWidgetItem *item(QTreeWidget *tree, const QString &path)
    {
        // The walk starts at the invisible root so top-level items match like any other level.
        // Each part takes the first child whose column 0 text equals it: "lib/sub/b.py" goes root,
        // "lib", "sub", "b.py", and a missing "sub" ends the walk with null.
        QTreeWidgetItem *parent = tree->invisibleRootItem();
        for (const QString &part : path.split('/')) {
            QTreeWidgetItem *found = nullptr;
            for (int i = 0; i < parent->childCount() && !found; ++i)
                if (parent->child(i)->text(0) == part)
                    found = parent->child(i);
            if (!found)
                return nullptr;
            parent = found;
        }
        return parent;
    }

    // Selects the items of these paths as a user would, one click after another with Ctrl.
    static void select(QTreeWidget *tree, const QStringList &paths)
    {
        for (const QString &path : paths) {
            QTreeWidgetItem *it = item(tree, path);
            // On failure QVERIFY2 only returns from this void helper; the failure is recorded, but
            // the calling test goes on.
            QVERIFY2(it, qPrintable(path));
            // Select adds to the selection without clearing it and also moves the current item, so
            // the window sees one selection change per path, in the given order.
            tree->setCurrentItem(it, 0, QItemSelectionModel::Select);
        }
    }

    // Only items of type OrvoFiles::FILE are counted; every other item is recursed into and is not
    // counted itself. Example: "top.py" beside "lib" holding "a.py" and "sub/b.py" gives 1 + 2 =
    // 3.
    static int count_files(QTreeWidgetItem *parent)
    {
        int n = 0;
        for (int i = 0; i < parent->childCount(); ++i)
            n += parent->child(i)->type() == OrvoFiles::FILE ? 1 : count_files(parent->child(i));
        return n;
    }

    // Goes through the manager's stored settings, so only windows built afterwards open this
    // folder with these files preselected.
    void set_watch(const QString &path, const QStringList &files = {})
    {
        f_.manager->update_settings([&](OrvoSettings &r) {
            r.watch_path = path;
            r.watch_files = files;
        });
    }

    // Each file holds its own relative name, so a later read tells which file landed where;
    // write_file is relied on to create folders such as lib/sub.
    void make_local(const QStringList &names)
    {
        for (const QString &name : names)
            QVERIFY(write_file(local_.filePath(name), name.toUtf8()));
    }

private slots:
    void initTestCase() { f_.init_test_case(); }

    void init()
    {
        QVERIFY(local_.isValid());
        QVERIFY(f_.connect());
        // Resets any path an earlier test left in the settings, such as a subfolder or an empty
        // path.
        set_watch(local_.path());
    }

    void cleanup()
    {
        f_.disconnect();
        QDir(local_.path()).removeRecursively();
        // Recreated so that the next test finds an existing, empty folder at the same path.
        QDir().mkpath(local_.path());
    }

    void local_tree_limit()
    {
        // i % 3 spreads the 10005 files over folders 0, 1 and 2. Folder 0 gets i = 0, 3, ...,
        // 10002, which is 3335 files, more than the 3000 checked below.
        for (int i = 0; i < 10005; ++i) {
            QFile file(local_.filePath(QStringLiteral("%1/f%2.py").arg(i % 3).arg(i)));
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        OrvoFiles window;
        // The scan stops at 10001 files. The first load stays silent about it, because boxes is
        // still empty; only the refresh below reports it.
        QCOMPARE(count_files(tree(window, true)->invisibleRootItem()), 10001);
        QVERIFY(f_.boxes.isEmpty());
        // A folder of thousands of files is selected whole.
        select(tree(window, true), {"0"});
        // Selecting the folder selects every loaded file below it, however many there are.
        QCOMPARE(window.file_list_local().size(), count_files(item(tree(window, true), "0")));
        QVERIFY(window.file_list_local().size() > 3000);
        button(window, "btn_refresh_local")->click();
        QCOMPARE(f_.boxes, QStringList{"Error: Stopped scanning for files because more than 10000 files were found."});
        // The refresh stops at the same count as the first load.
        QCOMPARE(count_files(tree(window, true)->invisibleRootItem()), 10001);
    }

    void missing_local_folder_is_reported_even_silently()
    {
        set_watch(local_.filePath("gone"));
        OrvoFiles window;
        // Unlike the limit message, this one appears while the window is still being built.
        QCOMPARE(f_.boxes, QStringList{"Error: Cannot open last directory '" + local_.filePath("gone") + "'."});
    }

    // The controller's working folder and the local folder show as plain text, with their tool tips.
    void folder_names_show_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        // The whole config is read, one key changed and all of it written back, so every other key
        // keeps its value.
        QVariantMap config = f_.emulator->control(QStringLiteral("config")).toMap();
        config.insert(QStringLiteral("plcworkdir"), QStringLiteral("/var/lib/") + MARKUP);
        f_.emulator->control(QStringLiteral("set_config_values"), {config});
        QVERIFY(QDir(local_.path()).mkdir(MARKUP));
        set_watch(local_.filePath(MARKUP));
        OrvoFiles window;
        const PlainTextCheck::Report report = PlainTextCheck::inspect(window);
        // Two folder names, each in a label and its tool tip, give four places; none of them may
        // be read as rich text.
        QCOMPARE(report.places, 4);
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    void selection_rules()
    {
        make_local({"top.py", "lib/a.py", "lib/sub/b.py", "lib/sub/c.txt"});
        OrvoFiles window;
        QTreeWidget *local = tree(window, true);
        // A .py file and a .txt file must get different icons, so their cache keys differ.
        QCOMPARE(item(local, "lib/a.py")->icon(0).cacheKey() == item(local, "lib/sub/c.txt")->icon(0).cacheKey(), false);

        // A folder passes its state to everything below it.
        select(local, {"lib"});
        const QStringList chosen = window.file_list_local();
        QCOMPARE(QSet<QString>(chosen.begin(), chosen.end()),
                 QSet<QString>({local_.filePath("lib/a.py"), local_.filePath("lib/sub/b.py"), local_.filePath("lib/sub/c.txt")}));
        // The subfolder is selected as well, because the folder's state passes down.
        QVERIFY(item(local, "lib/sub")->isSelected());
        QVERIFY(button(window, "btn_all")->isEnabled());

        // Deselecting a file deselects its folder, but not the folder's own parent.
        local->setCurrentItem(item(local, "lib/sub/b.py"), 0, QItemSelectionModel::Deselect);
        QVERIFY(!item(local, "lib/sub")->isSelected());
        QVERIFY(item(local, "lib")->isSelected());
        // The kept selection follows the tree: after b.py is dropped, a.py and c.txt remain, so 2
        // entries.
        QCOMPARE(f_.manager->settings().watch_files.size(), 2);

        // The kept selection comes back item by item; a folder whose files all are selected too.
        set_watch(local_.path(), {local_.filePath("lib/sub/b.py"), local_.filePath("lib/sub/c.txt")});
        // The new window marks lib/sub because both of its files are in the kept list. lib stays
        // unmarked because lib/a.py is not.
        OrvoFiles again;
        QVERIFY(item(tree(again, true), "lib/sub")->isSelected());
        QVERIFY(!item(tree(again, true), "lib")->isSelected());
        QCOMPARE(again.file_list_local().size(), 2);
    }

    void upload_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("with_start_program");
        QTest::addColumn<QStringList>("calls");
        // The controller's list first: files already there are asked about before anything happens;
        // then its program is downloaded and compared, before it is stopped.
        QTest::newRow("plain, other files")
            << false << false
            << QStringList{"get_filelist", "get_config", "plcdownload", "get_config", "plcupload", "plcupload", "get_filelist", "get_config"};
        // With restart, plcstop comes after the comparison download and plcstart after the last
        // upload. Three plcupload calls cover program.py, lib/a.py and lib/sub/b.py; the plain row
        // has two. get_filelist and get_config at the end are the reload after the transfer.
        QTest::newRow("restart, start program")
            << true << true
            << QStringList{"get_filelist", "get_config", "plcdownload", "plcstop", "get_config", "plcupload", "plcupload", "plcupload",
                           "plcstart", "get_filelist", "get_config"};
    }

    void upload()
    {
        QFETCH(bool, restart);
        QFETCH(bool, with_start_program);
        QFETCH(QStringList, calls);
        make_local({"program.py", "lib/a.py", "lib/sub/b.py"});
        OrvoFiles window;
        // Drains the calls made while the window was built, so only the button's calls are
        // compared.
        f_.emulator->take_calls();
        select(tree(window, true), with_start_program ? QStringList{"program.py", "lib"} : QStringList{"lib"});
        button(window, restart ? "btn_all" : "btn_to_right")->click();
        QStringList seen;
        // Keeps only the transfer methods, so other calls the window makes do not change the
        // compared list.
        for (const QString &call : f_.emulator->take_calls())
            if (QStringList{"plcstop", "plcstart", "plcupload", "get_config", "get_filelist", "plcdownload"}.contains(call))
                seen << call;
        QCOMPARE(seen, calls);
        QCOMPARE(f_.previews.size(), 1);
        QVERIFY(f_.previews.first().downloaded);
        // Added counts files only: lib and lib/sub are folders, so the counts are 2 or 3.
        QCOMPARE(f_.previews.first().files.count(TreeCompare::Change::Added), with_start_program ? 3 : 2);
        QStringList expected{"lib", "lib/a.py", "lib/sub", "lib/sub/b.py"};
        if (with_start_program)
            expected << "program.py";
        QCOMPARE(f_.program_files(), expected);
        QCOMPARE(read_file(f_.program_dir() + "/lib/sub/b.py"), QByteArray("lib/sub/b.py"));
        // With program.py among the files, no notice is expected. With lib alone, an information
        // box asks the user to check the start program setting.
        QCOMPARE(f_.boxes, with_start_program ? QStringList()
                                              : QStringList{"Information: A PLC program has been uploaded. Check the PLC program "
                                                            "settings to see if the correct program is specified as the start program."});
        // The controller tree is reloaded after the transfer, so the nested new file appears
        // there.
        QVERIFY(item(tree(window, false), "lib/sub/b.py"));
        // "%1 of %1" means every selected file was sent: 3 with the start program, 2 without.
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Files uploaded to Orvo: %1 of %1.").arg(with_start_program ? 3 : 2));
    }

    void upload_failures_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("box");
        QTest::newRow("refused") << true << "Error: Orvo cannot process some parts of the transmission.";
        QTest::newRow("unreadable") << false << "Error: Errors occurred during transmission.\nCannot read the file '%1':";
    }

    void upload_failures()
    {
        QFETCH(bool, refuse);
        QFETCH(QString, box);
        make_local({"a.py", "b.py"});
        OrvoFiles window;
        select(tree(window, true), {"a.py", "b.py"});
        if (refuse)
            f_.emulator->control("refuse_uploads", {"*"});
        else
            QFile::remove(local_.filePath("a.py"));
        button(window, "btn_all")->click();
        // The refused row's text has no %1, so arg leaves it as it is; the unreadable row gets the
        // path of the removed a.py.
        QVERIFY2(f_.boxes.value(0).startsWith(box.arg(local_.filePath("a.py"))), qPrintable(f_.boxes.value(0)));
        // The program is started again after a failed upload.
        QVERIFY(f_.emulator->take_calls().contains("plcstart"));
    }

    // A file over the limit (3 GiB made with truncate: no disk used) is refused before
    // anything is sent, naming the file, its size and the limit.
    void too_large_file_is_refused_before_sending()
    {
        make_local({"a.py"});
        QFile big(local_.filePath("big.bin"));
        // qint64(3) << 30 is 3 × 1,073,741,824 = 3,221,225,472 bytes.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(3) << 30));
        big.close();
        OrvoFiles window;
        select(tree(window, true), {"a.py", "big.bin"});
        button(window, "btn_to_right")->click();
        QCOMPARE(f_.boxes, QStringList{QStringLiteral("Error: Errors occurred during transmission.\nThe file '%1' is 3 GiB "
                                                      "large; a transfer takes files of at most 256 MiB.")
                                           .arg(big.fileName())});
        // Sizes are checked for all files before the first send, so even the small a.py is not
        // uploaded.
        QVERIFY(!f_.emulator->take_calls().contains("plcupload"));
        QCOMPARE(f_.program_files(), QStringList());
    }

    // Cancel in the middle of "Stop, upload, start": the files sent so far stay, the program
    // stays stopped.
    void cancel_in_stop_upload_start()
    {
        QStringList names;
        for (int i = 0; i < 30; ++i)
            names << QStringLiteral("f%1.py").arg(i, 2, 10, QLatin1Char('0'));
        make_local(names);
        f_.emulator->control("set_exitcode", {-1});  // running
        OrvoFiles window;
        select(tree(window, true), names);
        // A 0.1 s delay per call keeps the job slow enough for the 10 ms poll to catch the
        // progress dialog partway through.
        f_.emulator->control("set_delay", {0.1});
        QTimer poll;
        bool cancelled = false;
        connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<WorkerDialog *>(QApplication::activeModalWidget());
            // Waits until the progress bar shows 3, so at least 3 files were sent before Cancel;
            // cancelled limits this to a single click.
            if (!dialog || cancelled || dialog->findChild<QProgressBar *>()->value() < 3)
                return;
            cancelled = true;
            dialog->findChild<QDialogButtonBox *>("btn_box")->button(QDialogButtonBox::Cancel)->click();
        });
        poll.start(10);
        // click returns only once the job has ended, so everything below sees the final state.
        button(window, "btn_all")->click();
        // Later calls run at full speed again.
        f_.emulator->control("set_delay", {0});
        QVERIFY(cancelled);
        const int sent = f_.program_files().size();
        QVERIFY2(sent >= 3 && sent < 30, qPrintable(QString::number(sent)));
        QVERIFY(!f_.emulator->take_calls().contains("plcstart"));
        // The exit code is no longer the running value -1 set above, so the stop is still in
        // effect.
        QCOMPARE(f_.emulator->control("state").toMap().value("exitcode").toInt(), -15);
        // A cancel shows no message.
        QVERIFY(f_.boxes.isEmpty());
    }

    // A file already on the other side is asked about, one by one and the same way in both
    // directions; with more than one, "Yes to All" and "No to All" answer the rest. The window
    // says what was sent.
    void overwrite_question_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("contents");  // a, b, c on the receiving side afterwards
        QTest::addColumn<QString>("summary");
        // Yes answers the question about a, and No answers the one about b.
        const QList<int> yes_no{QMessageBox::Yes, QMessageBox::No};
        // a is overwritten, b is kept, and c exists only on the controller, so it is written
        // without a question: 2 of 3 downloaded, 1 kept.
        QTest::newRow("download: yes, no") << false << yes_no << QStringList{"remote a", "local b", "remote c"}
                                           << "Files downloaded: 2 of 3. Existing files kept: 1.";
        QTest::newRow("download: no to all") << false << QList<int>{QMessageBox::NoToAll}
                                             << QStringList{"local a", "local b", "remote c"}
                                             << "Files downloaded: 1 of 3. Existing files kept: 2.";
        QTest::newRow("download: yes to all") << false << QList<int>{QMessageBox::YesToAll}
                                              << QStringList{"remote a", "remote b", "remote c"} << "Files downloaded: 3 of 3.";
        // Cancel stops at a: neither a nor b changes, c is never written, and the summary reads 0
        // of 3.
        QTest::newRow("download: cancel") << false << QList<int>{QMessageBox::Cancel}
                                          << QStringList{"local a", "local b", "<missing>"} << "Files downloaded: 0 of 3.";
        // For uploads the total counts only the files left after the questions. Yes then No leaves
        // a and c, so 2 of 2; No to All leaves only c, so 1 of 1. Downloads count against all 3.
        QTest::newRow("upload: yes, no") << true << yes_no << QStringList{"local a", "remote b", "local c"}
                                         << "Files uploaded to Orvo: 2 of 2. Existing files kept: 1.";
        QTest::newRow("upload: no to all") << true << QList<int>{QMessageBox::NoToAll}
                                           << QStringList{"remote a", "remote b", "local c"}
                                           << "Files uploaded to Orvo: 1 of 1. Existing files kept: 2.";
        QTest::newRow("upload: yes to all") << true << QList<int>{QMessageBox::YesToAll}
                                            << QStringList{"local a", "local b", "local c"} << "Files uploaded to Orvo: 3 of 3.";
        // Cancel on an upload sends nothing, c stays missing on the controller, and the status bar
        // stays empty.
        QTest::newRow("upload: cancel") << true << QList<int>{QMessageBox::Cancel}
                                        << QStringList{"remote a", "remote b", "<missing>"} << "";
    }

    void overwrite_question()
    {
        QFETCH(bool, upload);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, contents);
        QFETCH(QString, summary);
        // a and b on both sides, c only on the sending side.
        for (const char *n : {"a", "b", "c"}) {
            const QString name = QStringLiteral("x/y/%1.py").arg(n);
            // The controller gets a, b, and c only for a download. The local folder gets a, b, and
            // c only for an upload.
            if (!upload || *n != 'c')
                f_.emulator->control("put_program_file", {name, QByteArray("remote ") + n});
            if (upload || *n != 'c')
                QVERIFY(write_file(local_.filePath(name), QByteArray("local ") + n));
        }
        for (int answer : answers)
            f_.answers << QMessageBox::StandardButton(answer);
        OrvoFiles window;
        select(tree(window, upload), {"x"});
        button(window, upload ? "btn_to_right" : "btn_to_left")->click();
        QStringList got;
        for (const char *n : {"a", "b", "c"}) {
            const QString name = QStringLiteral("x/y/%1.py").arg(n);
            // Reads the receiving side; a file that is absent must read as "<missing>", as the
            // table expects.
            got << read_file(upload ? f_.program_dir() + '/' + name : local_.filePath(name));
        }
        QCOMPARE(got, contents);
        const QStringList questions = f_.boxes.filter("Overwrite files: ");
        // One question per queued answer: Yes to All, No to All or Cancel after the first question
        // ends the questions.
        QCOMPARE(questions.size(), answers.size());
        // The first question names a's path relative to the folder, and the side where it already
        // exists.
        QCOMPARE(questions.first(), QStringLiteral("Overwrite files: The file 'x/y/a.py' already exists %1. Do you want to "
                                                   "overwrite it?").arg(upload ? "on Orvo" : "on your computer"));
        QCOMPARE(window.statusBar()->currentMessage(), summary);
    }

    // Links in the local folder never lead a download elsewhere: not into a folder outside, not
    // onto a file outside, not into another folder inside. A file where a folder is needed stops
    // it as well. The left tree does not show links, so the message names them.
    void download_refuses_local_links_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("blocker");  // below the local folder
        QTest::addColumn<QString>("target");   // what it is: a link to this (below the test's folder), or "file"
        QTest::addColumn<QString>("reason");
        const QString link = "is a symbolic link, and downloads are never written through links.";
        QTest::newRow("folder linked outside") << "lib/a.py" << "lib" << "outside" << link;
        QTest::newRow("file linked outside") << "cfg.py" << "cfg.py" << "outside/target" << link;
        QTest::newRow("dangling link") << "new.py" << "new.py" << "outside/missing" << link;
        // A link to a folder inside the local folder is refused too; local/real exists, but alias
        // must not lead to it.
        QTest::newRow("folder linked inside") << "alias/b.py" << "alias" << "local/real" << link;
        // The blocker sits below a real folder, so each folder on the way is checked, not only the
        // first.
        QTest::newRow("link deeper down") << "real/sub/c.py" << "real/sub" << "outside" << link;
        QTest::newRow("file where a folder is needed") << "notes/d.py" << "notes" << "file" << "is not a folder.";
    }

    void download_refuses_local_links()
    {
        QFETCH(QString, remote);
        QFETCH(QString, blocker);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir top;
        const QString local = top.filePath("local");
        // outside/target holds "precious"; both the listing of outside and this content must be
        // unchanged afterwards.
        QVERIFY(write_file(top.filePath("outside/target"), "precious"));
        QVERIFY(QDir().mkpath(local + "/real"));
        const QString at = local + '/' + blocker;
        if (target == "file")
            QVERIFY(write_file(at, "a file"));
        else
            QVERIFY(QFile::link(top.filePath(target), at));
        set_watch(local);
        f_.emulator->control("put_program_file", {remote, QByteArray("from orvo")});
        OrvoFiles window;
        select(tree(window, false), {remote});
        button(window, "btn_to_left")->click();
        QCOMPARE(f_.boxes, QStringList{QStringLiteral("Error: The file '%1' was not downloaded: '%2' on your computer %3")
                                           .arg(remote, at, reason)});
        QCOMPARE(tree_of(top.filePath("outside")), QStringList{"target"});
        QCOMPARE(read_file(top.filePath("outside/target")), QByteArray("precious"));
        // Nothing of the download landed anywhere.
        QDirIterator files(top.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext())
            QVERIFY2(read_file(files.next()) != "from orvo", qPrintable(files.filePath()));
    }

    // The service lists names that would leave the local folder, and serves them: none is written.
    void download_refuses_names_outside()
    {
        // The names leave the folder by "..", by an absolute path, and by ".." with a backslash.
        const QStringList hostile{"../x", "/etc/x", "a/../../x", "..\\y"};
        for (const QString &name : hostile)
            f_.emulator->control("serve_file", {name, QByteArray("evil")});
        f_.emulator->control("serve_file", {"ok.py", QByteArray("fine")});
        // ok.py is listed twice.
        f_.emulator->control("set_filelist", {hostile + QStringList{"ok.py", "ok.py"}});
        const QString inner = local_.filePath("inner");
        QVERIFY(QDir().mkpath(inner));
        // The watched folder is one level down, so a name that climbs one level would land in
        // local_ and show up in the listing at the end.
        set_watch(inner);
        OrvoFiles window;
        tree(window, false)->expandAll();
        tree(window, false)->selectAll();
        // The five are the four hostile names plus ok.py.
        QCOMPARE(window.file_list_orvo().size(), 5);  // duplicates shown once
        button(window, "btn_to_left")->click();
        QCOMPARE(tree_of(local_.path()), QStringList({"inner", "inner/ok.py"}));
        QVERIFY(!QFile::exists("/etc/x"));
        for (const QString &name : hostile)
            QVERIFY2(f_.boxes.contains("Error: Error while downloading file '" + name + "'."), qPrintable(f_.boxes.join('|')));
    }

    void empty_download_is_reported_and_the_rest_goes_on()
    {
        // gone.py is listed but has no file behind it on the controller.
        f_.emulator->control("set_filelist", {QStringList{"gone.py", "ok.py"}});
        f_.emulator->control("put_program_file", {"ok.py", QByteArray("ok")});
        OrvoFiles window;
        tree(window, false)->selectAll();
        button(window, "btn_to_left")->click();
        // One error for gone.py, while the download of ok.py still goes through.
        QCOMPARE(f_.boxes, QStringList{"Error: Error while downloading file 'gone.py'."});
        QCOMPARE(read_file(local_.filePath("ok.py")), QByteArray("ok"));
    }

    // An answer beyond what a download takes says so, and the other files still come.
    void too_large_download_says_so()
    {
        f_.emulator->control("set_filelist", {QStringList{"big.bin", "ok.py"}});
        f_.emulator->control("put_program_file", {"ok.py", QByteArray("ok")});
        OrvoFiles window;
        select(tree(window, false), {"big.bin", "ok.py"});
        f_.emulator->control("misbehave", {"huge", 1});  // an answer that never ends
        button(window, "btn_to_left")->click();
        QCOMPARE(f_.boxes, QStringList{"Error: The file 'big.bin' on Orvo is too large: a download takes at most 192 MiB "
                                       "compressed and 1 GiB unpacked."});
        QCOMPARE(read_file(local_.filePath("ok.py")), QByteArray("ok"));
    }

    void delete_and_mark_start_program()
    {
        for (const char *n : {"a.py", "b.py", "main.py"})
            f_.emulator->control("put_program_file", {n, QByteArray("x")});
        OrvoFiles window;
        QTreeWidget *remote = tree(window, false);
        // The path label shows the emulator's program folder.
        QCOMPARE(child<QLabel>(window, "lbl_path_orvo")->text(), f_.emulator->state_dir() + "/program");

        select(remote, {"main.py"});
        // With PELLICON_GRAB set, a screenshot is saved into that folder. The extra local files
        // change only the local tree, which nothing below checks.
        if (qEnvironmentVariableIsSet("PELLICON_GRAB")) {
            make_local({"dev/program.py", "dev/lib/io.py", "notes.txt"});
            window._load_files_local(true);
            window.show();
            tree(window, true)->expandAll();
            window.grab().save(qEnvironmentVariable("PELLICON_GRAB") + "/win_files.png");
        }
        // main.py is not the start program yet, so it can be marked.
        QVERIFY(button(window, "btn_mark_plcprogram")->isEnabled());
        button(window, "btn_mark_plcprogram")->click();
        QCOMPARE(f_.emulator->control("config").toMap().value("plcprogram").toString(), QStringLiteral("main.py"));
        // After marking, the item carries the WidgetData::is_plc_program flag in column 0.
        QVERIFY(item(remote, "main.py")->data(0, WidgetData::is_plc_program).toBool());
        // Selected again: the item that already is the start program cannot be marked a second
        // time.
        select(remote, {"main.py"});
        QVERIFY(!button(window, "btn_mark_plcprogram")->isEnabled());

        // select only adds, so the earlier selection is cleared first.
        remote->clearSelection();
        select(remote, {"a.py", "b.py"});
        // Yes answers the delete question.
        f_.answers << QMessageBox::Yes;
        button(window, "btn_delete_orvo")->click();
        QCOMPARE(f_.boxes.value(0), QStringLiteral("Delete files from Orvo: Do you want to delete 2 files from Orvo?"));
        QCOMPARE(f_.program_files(), QStringList{"main.py"});
        // The tree drops the deleted items.
        QCOMPARE(remote->topLevelItemCount(), 1);
    }

    void method_list_gates_the_buttons_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        const QString v095 = "Upgrade your Orvo. This function needs at least 'kelmond' 0.9.5.";
        QTest::newRow("download") << "plcdownload_file" << "btn_to_left" << v095;
        QTest::newRow("delete") << "plcdeletefile" << "btn_delete_orvo" << v095;
        QTest::newRow("mark") << "set_plcprogram" << "btn_mark_plcprogram"
                              << "Upgrade your Orvo. This function needs at least 'kelmond' 0.11.0.";
    }

    void method_list_gates_the_buttons()
    {
        QFETCH(QString, missing);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        QStringList methods{"version", "xmlmodus", "plcexitcode", "get_filelist", "get_config",
                            "plcdownload_file", "plcdeletefile", "set_plcprogram"};
        // The row's method is the only one missing from the list.
        methods.removeAll(missing);
        f_.emulator->control("set_methods", {methods});
        // Reconnecting makes the manager take the new method list; the window built after it sees
        // that list.
        f_.manager->kelmond_disconnect();
        QVERIFY(f_.manager->kelmond_connect(f_.emulator->tcp_record()));
        set_watch(local_.path());
        f_.emulator->control("put_program_file", {"a.py", QByteArray("x")});
        OrvoFiles window;
        auto *b = window.findChild<QPushButton *>(button);
        select(tree(window, false), {"a.py"});
        // The button stays disabled with an upgrade tool tip naming the needed version.
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->toolTip(), tip);
        tree(window, false)->selectAll();
        // The gate does not depend on the selection: selecting everything keeps the button
        // disabled.
        QVERIFY(!b->isEnabled());
    }

    void download_needs_a_local_folder()
    {
        // An empty path means no local folder at all.
        set_watch(QString());
        f_.emulator->control("put_program_file", {"a.py", QByteArray("x")});
        OrvoFiles window;
        QCOMPARE(child<QLabel>(window, "lbl_path_local")->text(), QStringLiteral("Select"));
        select(tree(window, false), {"a.py"});
        QVERIFY(!button(window, "btn_to_left")->isEnabled());
        QCOMPARE(button(window, "btn_to_left")->toolTip(), QStringLiteral("Choose a local directory first."));

        // The folder dialog answers with this path.
        f_.chosen = local_.path();
        make_local({"z.py"});
        button(window, "btn_select_local")->click();
        QCOMPARE(f_.dialogs.last().title, QStringLiteral("Select folder"));
        QCOMPARE(f_.manager->settings().watch_path, local_.path());
        QVERIFY(item(tree(window, true), "z.py"));
        // Once a folder is chosen, the stored path is set, the local tree loads, and download is
        // possible.
        QVERIFY(button(window, "btn_to_left")->isEnabled());
    }

    // Only a window that was shown stores its geometry and pane widths: the one closed at
    // disconnect without ever being opened leaves the stored widths alone.
    void pane_widths_are_stored_only_from_a_shown_window()
    {
        const QString key = QStringLiteral("files/splitter");
        settings().setValue(key, QVariantList{279, 599});
        {
            // This window is closed without ever being shown.
            OrvoFiles hidden;
            hidden.close();
        }
        // The stored widths 279 and 599 are untouched.
        QCOMPARE(settings().value(key).toList(), (QVariantList{279, 599}));
        OrvoFiles window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        child<QSplitter>(window, "splitter")->setSizes({100, 500});
        // Read back because the splitter may adjust the requested 100 and 500 to the window's
        // width.
        const QList<int> shown = child<QSplitter>(window, "splitter")->sizes();
        window.close();
        QCOMPARE(settings().value(key).toList(), (QVariantList{shown[0], shown[1]}));
    }

    void remote_names_of_the_upload_job()
    {
        QCOMPARE(UploadFiles::remote_name("/home/dev/plc/lib/a.py", "/home/dev/plc"), QStringLiteral("lib/a.py"));
        // A trailing slash on the base folder gives the same name.
        QCOMPARE(UploadFiles::remote_name("/home/dev/plc/a.py", "/home/dev/plc/"), QStringLiteral("a.py"));
    }
};

QTEST_MAIN(TestOrvoFiles)
#include "tst_orvofiles.moc"
