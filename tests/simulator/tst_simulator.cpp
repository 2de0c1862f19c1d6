// The simulator dialog, the main window's simulator action, and the example control program
// running against the simulated process image while the watch mode sets its inputs.
#include "SimulatorFiles.h"
#include "support/BoxRecorder.h"

#include "app/Pellicon.h"
#include "connection/ConnectionManager.h"
#include "connection/LastFolders.h"
#include "connection/SettingsStore.h"
#include "simulator/Simulator.h"
#include "support/SignalRecorder.h"
#include "watch/DebugControl.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace simfiles;

namespace {

// Settings keys for the parallel lists of past Lumexa files and images. Entry n of one list
// belongs to entry n of the other.
const QString HISTORY_CONFIGRSC = QStringLiteral("simulator/history_configrsc");
const QString HISTORY_PROCIMG = QStringLiteral("simulator/history_procimg");

// Finds a child widget by object name. It returns null if no child of that type has the name.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Runs the dialog; `steps` act in it as the user would once it is shown. A dialog still open
// after them is closed with Escape.
int run(Simulator &dialog, const std::function<void(Simulator &)> &steps)
{
    // The zero-delay timer fires only once exec() has entered its event loop, that is, with the
    // dialog shown. If a failed check returns from `steps` early, the dialog is rejected so exec()
    // cannot block the test.
    QTimer::singleShot(0, &dialog, [&] {
        steps(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    // Returns what exec() returns: Accepted when a start button accepted the dialog, Rejected
    // otherwise.
    return dialog.exec();
}

// Picks a history entry as the user does.
void choose_history(Simulator &dialog, int index)
{
    // setCurrentIndex does not emit activated, which Qt emits only on user interaction. The signal
    // is therefore emitted by hand so the dialog reacts as to a user's choice.
    auto *history = child<QComboBox>(&dialog, "cbb_history");
    history->setCurrentIndex(index);
    emit history->activated(index);
}

QList<bool> start_buttons(Simulator &dialog)
{
    // The order is Lumexa defaults, empty image, no change. The expected lists in the tests use
    // the same order.
    return {child<QPushButton>(&dialog, "btn_start_lumexa")->isEnabled(),
            child<QPushButton>(&dialog, "btn_start_empty")->isEnabled(),
            child<QPushButton>(&dialog, "btn_start_nochange")->isEnabled()};
}

void set_history(const QStringList &configrscs, const QStringList &procimgs)
{
    // Both lists are written through the shared settings() store, which the dialog reads when it
    // is built.
    settings().setValue(HISTORY_CONFIGRSC, configrscs);
    settings().setValue(HISTORY_PROCIMG, procimgs);
}

QStringList stored(const QString &key)
{
    return settings().value(key).toStringList();
}

}  // namespace

// Tests the Simulator dialog, the main window's simulator action and the watch mode against a
// simulated controller. Each test gets a fresh folder and ConnectionManager from init().
class TestSimulator : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Recreated in init() so that files from one test never reach the next.
    std::unique_ptr<QTemporaryDir> dir_;
    // Made anew for each test and installed through set_cm. cleanup() disconnects it and installs
    // null before destroying it.
    std::unique_ptr<ConnectionManager> manager_;
    BoxRecorder recorder_;
    // "title: text" of each box recorded by recorder_, cleared in init() and wherever a test
    // counts boxes anew.
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown

    // Path of a file in this test's own temporary folder.
    QString path(const char *name) const { return dir_->filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    // Clears the recorded boxes and the whole "simulator" settings group, so the history and the
    // stored choices always start empty.
    void init()
    {
        boxes_.clear();
        settings().remove(QStringLiteral("simulator"));
        dir_ = std::make_unique<QTemporaryDir>();
        manager_ = std::make_unique<ConnectionManager>(100);
        set_cm(manager_.get());
    }

    // The file chooser's lambdas refer to locals of the finished test, so it is reset first. The
    // manager is disconnected and uninstalled before it is destroyed.
    void cleanup()
    {
        Simulator::set_file_chooser({});
        manager_->kelmond_disconnect();
        set_cm(nullptr);
        manager_.reset();
        dir_.reset();
    }

    // ---------------------------------------------------------------- the dialog

    void opens_with_the_stored_choices()
    {
        // One stored pair gives the combo two entries. Entry 0 is blank and entry 1 is the pair.
        set_history({path("a.rsc")}, {path("a.img")});
        settings().setValue(QStringLiteral("simulator/stop_remove"), true);
        settings().setValue(QStringLiteral("simulator/restart_zero"), true);
        Simulator dialog;
        run(dialog, [this](Simulator &d) {
            auto *history = child<QComboBox>(&d, "cbb_history");
            QCOMPARE(history->count(), 2);
            QCOMPARE(history->itemText(0), QString());
            QVERIFY(child<QCheckBox>(&d, "cbx_stop_remove")->isChecked());
            QVERIFY(child<QRadioButton>(&d, "rb_restart_zero")->isChecked());
            QVERIFY(!child<QRadioButton>(&d, "rb_restart_lumexa")->isChecked());
            // No start button is enabled before a Lumexa file and an image have been chosen.
            QCOMPARE(start_buttons(d), (QList<bool>{false, false, false}));
            // Entry 0 changes nothing; another entry fills both fields and the parameters.
            choose_history(d, 0);
            QCOMPARE(child<QLineEdit>(&d, "txt_configrsc")->text(), QString());
            choose_history(d, 1);
            // Choosing entry 1 fills both fields and shows them as the parameters in the info
            // text.
            QCOMPARE(child<QLineEdit>(&d, "txt_configrsc")->text(), path("a.rsc"));
            QCOMPARE(child<QLineEdit>(&d, "txt_procimg")->text(), path("a.img"));
            QCOMPARE(child<QPlainTextEdit>(&d, "txt_info")->toPlainText(),
                     QStringLiteral("configrsc=\"%1\", procimg=\"%2\"").arg(path("a.rsc"), path("a.img")));
        });
    }

    // The chooser proposes the image file beside the Lumexa file, named without the last
    // extension, and remembers the folder.
    void proposes_an_image_beside_the_lumexa_file()
    {
        // Only the last extension is replaced, so "plant.config.rsc" proposes "plant.config.img"
        // in the same folder.
        const QString rsc = path("plant.config.rsc");
        QVERIFY(write_file(rsc, "{}"));
        QStringList asked;
        // Records what the dialog asks the chooser for: title, start folder, filters and default
        // suffix.
        Simulator::set_file_chooser([&](QWidget *, const QString &title, const QString &folder,
                                        const QString &filters, const QString &suffix) {
            asked << title << folder << filters << suffix;
            return QStringList{rsc};
        });
        Simulator dialog;
        run(dialog, [](Simulator &d) { child<QPushButton>(&d, "btn_configrsc")->click(); });
        // The first time in the user's documents or home, never the working directory.
        QCOMPARE(asked, (QStringList{"Select downloaded Lumexa file", LastFolders::first_folder(),
                                     "Lumexa file (*.rsc);;All files (*.*)", "rsc"}));
        // The field shows the chosen file. The image field gets the proposed name, and the folder
        // is stored as simulator/last_dir.
        QCOMPARE(child<QLineEdit>(&dialog, "txt_configrsc")->text(), rsc);
        QCOMPARE(child<QLineEdit>(&dialog, "txt_procimg")->text(), path("plant.config.img"));
        QCOMPARE(settings().value(QStringLiteral("simulator/last_dir")).toString(), dir_->path());
        // A name without an extension simply gets ".img" added.
        QCOMPARE(Simulator::proposed_procimg(QStringLiteral("/x/plant")), QStringLiteral("/x/plant.img"));

        // A cancelled chooser changes nothing.
        Simulator::set_file_chooser([](QWidget *, const QString &, const QString &, const QString &,
                                       const QString &) { return QStringList(); });
        // The same dialog is run again with a chooser that returns an empty list, as a cancelled
        // one does.
        run(dialog, [&](Simulator &d) {
            choose_history(d, 0);
            child<QPushButton>(&d, "btn_configrsc")->click();
            QCOMPARE(child<QLineEdit>(&d, "txt_configrsc")->text(), QString());
        });
    }

    // A Lumexa file named "*.img" would be proposed as its own image; under another name or
    // through a link it is still the same file. No start is offered, and the field says why.
    void refuses_the_lumexa_file_as_its_own_image()
    {
        // The Lumexa file itself ends in ".img", so the proposed image would be the same file.
        // alias.img is a link to it.
        const QString rsc = path("plant.img");
        QVERIFY(write_file(rsc, "{}"));
        QVERIFY(QFile::link(rsc, path("alias.img")));
        Simulator::set_file_chooser([&](QWidget *, const QString &, const QString &, const QString &,
                                        const QString &) { return QStringList{rsc}; });
        set_history({rsc}, {path("alias.img")});
        Simulator dialog;
        run(dialog, [&](Simulator &d) {
            // The text the info field must show while the Lumexa file is also the image.
            const QString why = QStringLiteral("The Lumexa file '%1' cannot be its own process image. Choose a Lumexa "
                                               "file whose name does not end in \".img\".").arg(rsc);
            child<QPushButton>(&d, "btn_configrsc")->click();
            QCOMPARE(child<QLineEdit>(&d, "txt_procimg")->text(), rsc);
            QCOMPARE(start_buttons(d), (QList<bool>{false, false, false}));
            QCOMPARE(child<QPlainTextEdit>(&d, "txt_info")->toPlainText(), why);
            choose_history(d, 1);
            // The stored pair names the image through the link. Because it is still the same file,
            // the start buttons stay disabled.
            QCOMPARE(start_buttons(d), (QList<bool>{false, false, false}));
            QCOMPARE(child<QPlainTextEdit>(&d, "txt_info")->toPlainText(), why);
        });
    }

    // Which start buttons the image's file and folder permissions allow, checked as an
    // unprivileged user.
    void start_buttons_follow_the_image_permissions_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QList<bool>>("enabled");
        // A missing image in a writable folder can be created for the Lumexa and empty starts. "No
        // change" needs an existing file to keep.
        QTest::newRow("missing file, writable folder") << "open/new.img" << QList<bool>{true, true, false};
        QTest::newRow("existing writable file") << "open/old.img" << QList<bool>{true, true, true};
        QTest::newRow("folder without write permission") << "locked/new.img" << QList<bool>{false, false, false};
        QTest::newRow("existing file, read-only") << "open/readonly.img" << QList<bool>{false, false, false};
    }
    void start_buttons_follow_the_image_permissions()
    {
        QFETCH(QString, image);
        QFETCH(QList<bool>, enabled);
        for (const char *folder : {"open", "locked"})
            QVERIFY(QDir(dir_->path()).mkdir(QString::fromLatin1(folder)));
        QVERIFY(write_file(path("open/old.img"), QByteArray(4096, '\0')));
        QVERIFY(write_file(path("open/readonly.img"), QByteArray(4096, '\0')));
        // The temporary folder is opened to all users so "nobody" can enter it. "locked" cannot be
        // written, old.img can be written by everyone, and readonly.img by no one.
        for (const auto &[name, mode] : {std::pair{"", 0755}, {"open", 0777}, {"locked", 0555}, {"open/old.img", 0666},
                                         {"open/readonly.img", 0444}})
            QVERIFY(::chmod(QFile::encodeName(path(name)).constData(), mode) == 0);
        // Checks first whether "nobody" can reach the folder at all. The scope gives root back
        // before the next step.
        bool reachable = false;
        {
            AsUnprivilegedUser user;
            reachable = ::access(QFile::encodeName(path("open")).constData(), X_OK) == 0;
        }
        // If the check fails, the test is skipped.
        if (!reachable)  // a folder above is closed to others, as in a bare container root
            QSKIP("The unprivileged user cannot reach the temporary folder.");
        set_history({path("plant.rsc")}, {dir_->filePath(image)});

        Simulator dialog;
        run(dialog, [&](Simulator &d) {
            // Root could write everywhere, so the buttons are judged while the process acts as
            // "nobody".
            AsUnprivilegedUser user;  // root could write everywhere
            choose_history(d, 1);
            QCOMPARE(start_buttons(d), enabled);
        });
    }

    // The history keeps five entries; a new file goes to the end, a known one keeps its place.
    void keeps_a_history_of_five_data()
    {
        // Each row gives the file chosen and the Lumexa history expected after the start.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new file") << "f.rsc" << QStringList{"b.rsc", "c.rsc", "d.rsc", "e.rsc", "f.rsc"};
        QTest::newRow("known file") << "c.rsc" << QStringList{"a.rsc", "b.rsc", "c.rsc", "d.rsc", "e.rsc"};
    }
    void keeps_a_history_of_five()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, expected);
        // The history starts full with five pairs, a to e. Each image is named like its Lumexa
        // file.
        QStringList rscs, imgs;
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            rscs << dir_->filePath(QString::fromLatin1(name) + QStringLiteral(".rsc"));
            imgs << dir_->filePath(QString::fromLatin1(name) + QStringLiteral(".img"));
        }
        set_history(rscs, imgs);
        const QString chosen_path = dir_->filePath(chosen);
        Simulator::set_file_chooser([&](QWidget *, const QString &, const QString &, const QString &,
                                        const QString &) { return QStringList{chosen_path}; });
        Simulator dialog;
        // The start accepts the dialog, which stores the history. A new f.rsc pushes out the first
        // entry a.rsc and goes to the end. The known c.rsc changes nothing.
        QCOMPARE(run(dialog, [](Simulator &d) {
                     child<QPushButton>(&d, "btn_configrsc")->click();
                     child<QPushButton>(&d, "btn_start_lumexa")->click();
                 }),
                 int(QDialog::Accepted));
        QStringList expected_rscs, expected_imgs;
        for (const QString &name : expected) {
            expected_rscs << dir_->filePath(name);
            // The images must follow the same order, each named like its Lumexa file.
            expected_imgs << dir_->filePath(QString(name).replace(QStringLiteral(".rsc"), QStringLiteral(".img")));
        }
        QCOMPARE(stored(HISTORY_CONFIGRSC), expected_rscs);
        QCOMPARE(stored(HISTORY_PROCIMG), expected_imgs);
        // The last chosen Lumexa file is also stored on its own.
        QCOMPARE(settings().value(QStringLiteral("simulator/configrsc")).toString(), chosen_path);
    }

    // Each start button and the two flags it must leave on the dialog: clean for an empty image,
    // keep for an unchanged one.
    void each_start_button_says_how_to_start_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("clean");
        QTest::addColumn<bool>("keep");
        QTest::newRow("Lumexa defaults") << "btn_start_lumexa" << false << false;
        QTest::newRow("empty image") << "btn_start_empty" << true << false;
        QTest::newRow("no change") << "btn_start_nochange" << false << true;
    }
    void each_start_button_says_how_to_start()
    {
        QFETCH(QString, button);
        QFETCH(bool, clean);
        QFETCH(bool, keep);
        QVERIFY(write_file(path("plant.img"), QByteArray(4096, '\0')));
        set_history({path("plant.rsc")}, {path("plant.img")});
        Simulator dialog;
        const int result = run(dialog, [&](Simulator &d) {
            choose_history(d, 1);
            // These choices are set before the start so the test can check they are stored when
            // the dialog is accepted.
            child<QCheckBox>(&d, "cbx_stop_remove")->setChecked(true);
            child<QRadioButton>(&d, "rb_restart_zero")->setChecked(true);
            d.findChild<QPushButton *>(button)->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.clean_procimg(), clean);
        QCOMPARE(dialog.keep_procimg(), keep);
        QCOMPARE(settings().value(QStringLiteral("simulator/procimg")).toString(), path("plant.img"));
        QCOMPARE(settings().value(QStringLiteral("simulator/stop_remove")).toBool(), true);
        QCOMPARE(settings().value(QStringLiteral("simulator/restart_zero")).toBool(), true);
        // The restart radio buttons exclude each other, so choosing zero stores the Lumexa restart
        // as false.
        QCOMPARE(settings().value(QStringLiteral("simulator/restart_lumexa")).toBool(), false);
    }

    // The window's close button keeps the action choices; Escape keeps nothing.
    void closing_keeps_the_action_choices()
    {
        // Closing with reject(), as Escape does, must store nothing.
        Simulator dialog;
        run(dialog, [](Simulator &d) {
            child<QCheckBox>(&d, "cbx_stop_remove")->setChecked(true);
            d.reject();
        });
        QVERIFY(!settings().value(QStringLiteral("simulator/stop_remove")).isValid());
        // Closing the window keeps the action choices but adds nothing to the history.
        run(dialog, [](Simulator &d) {
            child<QCheckBox>(&d, "cbx_stop_remove")->setChecked(true);
            d.close();
        });
        QCOMPARE(settings().value(QStringLiteral("simulator/stop_remove")).toBool(), true);
        QVERIFY(!settings().value(HISTORY_CONFIGRSC).isValid());
    }

    // ---------------------------------------------------------------- the main window

    void the_main_window_starts_restarts_and_stops_the_simulator()
    {
        // The example Lumexa file from the source tree, paired with an image in the test's folder.
        const QString rsc = QStringLiteral(PELLICON_SOURCE_DIR "/examples/lumexa/plant.rsc");
        set_history({rsc}, {path("plant.img")});
        Pellicon window;
        // The action opens the dialog modally and blocks in it. The queued step runs inside that
        // modal loop, picks history entry 1 and presses the given start button.
        auto start_from_history = [](const char *button) {
            QTimer::singleShot(0, [button] {
                auto *dialog = qobject_cast<Simulator *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;  // the start below then fails the test
                choose_history(*dialog, 1);
                child<QPushButton>(dialog, button)->click();
            });
        };
        start_from_history("btn_start_lumexa");
        child<QAction>(&window, "act_simulator")->trigger();
        // After the dialog is accepted, the manager is simulating.
        QVERIFY(manager_->simulating());
        // Exactly one box, naming the process image and the Lumexa file as parameters to pass on.
        QCOMPARE(boxes_, QStringList{QStringLiteral("Simulator started: Simulator is running.\n\nUse the additional "
                                                    "Zentrio parameters:\nprocimg=%1\nconfigrsc=%2\n\nThe main window shows "
                                                    "both files in its header.")
                                         .arg(path("plant.img"), rsc)});
        // The files in the labelled header fields, whole in their tool tips.
        QCOMPARE(child<QLabel>(&window, "lbl_host")->text(), QStringLiteral("Lumexa file:"));
        QCOMPARE(child<QLineEdit>(&window, "txt_host")->toolTip(), rsc);
        QCOMPARE(child<QLabel>(&window, "lbl_connection")->text(), QStringLiteral("Process image:"));
        QCOMPARE(child<QLineEdit>(&window, "txt_connection")->toolTip(), path("plant.img"));
        for (const char *name : {"btn_plc_stop", "btn_plc_restart", "btn_plc_debug"})
            QVERIFY2(child<QPushButton>(&window, name)->isEnabled(), name);
        QVERIFY(!child<QPushButton>(&window, "btn_plc_start")->isEnabled());

        // A restart asks first, and the box names zero or the Lumexa defaults according to
        // simulator/restart_zero.
        for (const bool zero : {false, true}) {
            settings().setValue(QStringLiteral("simulator/restart_zero"), zero);
            boxes_.clear();
            child<QPushButton>(&window, "btn_plc_restart")->click();
            QCOMPARE(boxes_, QStringList{QStringLiteral("Reset to Lumexa defaults: Do you want to reset your process "
                                                        "image to %1 values?\nYou have to stop other Zentrio programs "
                                                        "before doing that, because they could reset the outputs.")
                                             .arg(zero ? "zero" : "Lumexa defaults")});
        }

        // Stopping ends the simulation and gives the header its controller label back, with the
        // connection field empty.
        child<QPushButton>(&window, "btn_plc_stop")->click();
        QVERIFY(!manager_->simulating());
        QCOMPARE(child<QLabel>(&window, "lbl_host")->text(), QStringLiteral("Controller:"));
        QCOMPARE(child<QLineEdit>(&window, "txt_connection")->text(), QString());

        // A start that fails: the box, and the reason in the status bar.
        QVERIFY(write_file(path("broken.rsc"), "no json"));
        // The stored Lumexa file is not JSON, so the empty start must fail.
        set_history({path("broken.rsc")}, {path("broken.img")});
        boxes_.clear();
        start_from_history("btn_start_empty");
        child<QAction>(&window, "act_simulator")->trigger();
        QVERIFY(!manager_->simulating());
        QCOMPARE(boxes_, QStringList{QStringLiteral("Cannot start: Cannot start the simulator. The Lumexa file might be "
                                                    "invalid or you do not have write permissions for '%1'.")
                                         .arg(path("broken.img"))});
        // Besides the box, the status bar carries the reading error.
        QVERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("can not read Lumexa configuration")));
    }

    // A simulated controller is named by its Lumexa file, and the watch mode speaks from the
    // control program's side: the panes, the snapshot's kinds, and what its write-back sets.
    void the_watch_mode_names_the_simulator_and_takes_the_programs_side()
    {
        // Starts the simulation directly through the manager, without the dialog.
        const QString rsc = QStringLiteral(PELLICON_SOURCE_DIR "/examples/lumexa/plant.rsc");
        QVERIFY(manager_->kelmond_simulate(rsc, path("plant.img"), true));
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QCOMPARE(DebugControl::controller_name(), QStringLiteral("plant.rsc"));
        DebugIos *dio = panel.window(32);
        // The pane title ends in the program's view: outputs first, then inputs.
        QVERIFY(child<QGroupBox>(dio, "gb_io")->title().endsWith(QStringLiteral(": Program outputs | Program inputs")));

        const std::optional<IoSnapshot> snapshot = panel.take_snapshot();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->controller(), QStringLiteral("plant.rsc"));
        // Returns an empty string for a name not in the snapshot, so a missing IO fails the
        // comparison below.
        auto kind_of = [&](const char *name) {
            for (const SnapshotIo &io : snapshot->ios())
                if (io.name == QLatin1String(name))
                    return io.output ? QStringLiteral("output") : QStringLiteral("input");
            return QString();
        };
        QCOMPARE(kind_of("pump"), QStringLiteral("output"));          // the program drives it
        QCOMPARE(kind_of("start_button"), QStringLiteral("input"));  // the simulator sets it

        // Writing back sets the program's inputs, which is what the simulator may write.
        child<QCheckBox>(dio, "start_button")->setChecked(true);
        // Writing start_button must leave no status text, that is, no error.
        panel.write();
        QCOMPARE(panel.status_text(), QString());
        boxes_.clear();
        // The snapshot was taken before start_button was set, and one IO is written back. The
        // single box names the simulated controller.
        QCOMPARE(panel.write_back(*snapshot), 1);
        QCOMPARE(boxes_.size(), 1);
        QVERIFY2(boxes_[0].contains(QStringLiteral("controller 'plant.rsc'")), qPrintable(boxes_[0]));
        panel.read_all();
        // The write-back returned start_button to the snapshot's value, so the next read shows
        // false.
        QCOMPARE(dio->get_value(QStringLiteral("start_button")).first, QVariant(false));
        panel.cleanup();
    }

    // ---------------------------------------------------------------- end to end

    // The example control program runs as a process of its own on the simulator's file. An input
    // set through the watch mode's write path reaches it, and its outputs show in the next value
    // pass.
    void the_example_program_runs_against_the_simulator()
    {
        // Runs the example program on the simulator's image for real, with watch-mode writes
        // feeding it.
        const QString rsc = QStringLiteral(PELLICON_SOURCE_DIR "/examples/lumexa/plant.rsc");
        const QString img = path("plant.img");
        QVERIFY(manager_->kelmond_simulate(rsc, img, true));

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        // PLANT_CONTROL is the program's path. It receives the image and the Lumexa file.
        program.start(QStringLiteral(PLANT_CONTROL), {img, rsc});
        QVERIFY(program.waitForStarted());
        QByteArray output;
        // Collects the merged output until the program reports it is running, so the writes below
        // meet a live program.
        QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("plant control running"), 15000);

        DebugControl panel;
        QVERIFY(panel.reload_devices());
        DebugIos *dio = panel.window(32);
        DebugIos *aio = panel.window(33);
        QVERIFY(dio && aio);
        // Before any input is set, the pump is off.
        QCOMPARE(dio->get_value(QStringLiteral("pump")).first, QVariant(false));

        // In the watch mode the configured inputs are the outputs the user sets.
        child<QCheckBox>(dio, "start_button")->setChecked(true);
        // These become the program's inputs once written.
        child<QDoubleSpinBox>(aio, "tank_level")->setValue(250);
        panel.write();
        QCOMPARE(panel.status_text(), QString());

        auto shown = [&](DebugIos *window, const char *io) {
            return window->get_value(QString::fromLatin1(io)).first;
        };
        // Each try reads all values again, until the program has switched the pump on.
        QTRY_VERIFY_WITH_TIMEOUT((panel.read_all(), shown(dio, "pump") == QVariant(true)), 10000);
        // The expected value is compared as raw bytes, as the image holds them.
        QTRY_VERIFY_WITH_TIMEOUT((panel.read_all(), shown(aio, "level_percent") == QVariant(QByteArray("\x19\x00", 2))),
                                 10000);
        QCOMPARE(shown(dio, "running_lamp"), QVariant(true));

        // The program must end with exit code 0 and report that it stopped.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY((output + program.readAllStandardOutput()).contains("plant control stopped"));
        // Ending the program switched its outputs off, in the file the simulator reads.
        QTRY_VERIFY_WITH_TIMEOUT((panel.read_all(), shown(dio, "pump") == QVariant(false)), 10000);
        // Frees what the panel holds before the manager is torn down in cleanup().
        panel.cleanup();
    }
};

// Provides main(), which creates the application object the dialogs and windows need and runs
// every slot of TestSimulator.
QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
