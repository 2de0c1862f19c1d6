#include "app/ConnectingKelmond.h"
#include "app/Pellicon.h"
#include "connection/SSHLocalTunnel.h"
#include "connection/SettingsStore.h"
#include "connections/AvahiSearch.h"
#include "connections/OrvoPlcList.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/PlainTextCheck.h"
#include "support/SignalRecorder.h"
#include "support/SshServer.h"
#include "transfer/OrvoFiles.h"
#include "transfer/OrvoProgram.h"
#include "watch/DebugControl.h"
#include "widgets/MessageBoxes.h"
#include "widgets/SSHAuth.h"


#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QDesktopServices>
#include <QtTest>

#include <atomic>
#include <thread>

// Receives the URLs that the program asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl &url) { urls << url.toString(); }
};

// The main window against the emulator, with its message boxes answered by the test.
class TestPellicon : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    BoxRecorder recorder_;
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown
    QMessageBox::StandardButton &answer_ = recorder_.answer;

    template <typename T>
    static T *child(QWidget &window, const char *name)
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    // Answers every SSH login dialog that opens with the next password of the list.
    struct LoginAnswers {
        explicit LoginAnswers(QStringList answers) : passwords(std::move(answers)) {}
        QStringList passwords;
        std::atomic_int asked{0};  // also read by a host-key verifier on the tunnel thread
        QTimer timer;
    };

    static void answer_logins(LoginAnswers &answers)
    {
        answers.timer.setInterval(20);
        QObject::connect(&answers.timer, &QTimer::timeout, [&answers] {
            auto *dialog = qobject_cast<SSHAuth *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            const QString password = answers.passwords.value(answers.asked++);
            dialog->findChild<QLineEdit *>(QStringLiteral("txt_password"))->setText(password);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("btn_box"))->button(QDialogButtonBox::Ok)->click();
        });
        answers.timer.start();
    }

    OrvoSettings ssh_record(const SshServer &ssh) const
    {
        OrvoSettings record = emulator_->tcp_record();
        record.name = QStringLiteral("Emulator SSH");
        record.ssh_use_tunnel = true;
        record.ssh_port = ssh.port();
        record.ssh_user = ssh.user();
        record.save_settings();
        return record;
    }

    void use_ssh()
    {
        SshTunnelOptions options;
        options.known_hosts_file = config_.filePath(QStringLiteral("known_hosts"));
        manager_->set_tunnel_opener(make_ssh_tunnel_opener([](const HostKeyInfo &) { return true; }, options));
    }

    // Waits until the attempt that `s` watches is over and the window knows; false when it never ends.
    [[nodiscard]] static bool attempt_over(SignalRecorder &s)
    {
        const bool over = s.wait_for([&] { return s.names().contains(QStringLiteral("connection_established"))
                                                 || s.names().contains(QStringLiteral("connect_error")); });
        QCoreApplication::processEvents();
        return over;
    }

    // Connects through the window's own path.
    [[nodiscard]] bool connect_window(Pellicon &window, const OrvoSettings &record)
    {
        SignalRecorder s(*manager_);
        window._kelmond_connect(record);
        return attempt_over(s);
    }

    // The connections-menu entry whose text begins with `name`, as the user picks it.
    static QAction *menu_entry(Pellicon &window, const QString &name)
    {
        window.build_connections_menu();
        const auto actions = child<QMenu>(window, "men_connections")->findChildren<QAction *>();
        for (QAction *action : actions)
            if (action->text().startsWith(name))
                return action;
        return nullptr;
    }

    // Picks a menu entry and waits until the attempt is over.
    [[nodiscard]] bool pick(Pellicon &window, const QString &name)
    {
        QAction *entry = menu_entry(window, name);
        if (!entry)
            return false;
        SignalRecorder s(*manager_);
        entry->trigger();
        return attempt_over(s);
    }

    // Opens the discovery dialog from the File menu, with the emulator announced at 127.0.0.1,
    // triggers `action` on its row and waits until the connect attempt is over.
    [[nodiscard]] bool connect_from_discovery(Pellicon &window, const char *action)
    {
        auto *search = window.findChild<AvahiSearch *>();
        const int port = emulator_->tcp_port();
        search->set_browser_factory([port] {
            struct OneController final : ServiceBrowser {
                int port;
                explicit OneController(int p) : port(p) {}
                void start(const QString &type, Listener &listener) override
                {
                    listener.service_added(QStringLiteral("emu._kelmond._tcp.local."), QStringLiteral("emu.local."), port, type,
                                           QStringLiteral("127.0.0.1"));
                }
            };
            return std::make_unique<OneController>(port);
        });
        QTimer::singleShot(0, search, [search, action] {
            auto *table = search->findChild<QTableWidget *>(QStringLiteral("tb_orvo"));
            QDeadlineTimer deadline(10000);
            while (table->rowCount() == 0 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (table->rowCount() == 0) {
                search->reject();
                return;
            }
            table->selectRow(0);
            search->findChild<QAction *>(QString::fromLatin1(action))->trigger();
        });
        SignalRecorder s(*manager_);
        child<QAction>(window, "act_search")->trigger();
        return attempt_over(s);
    }

    static OrvoSettings stored(const QString &internal_id)
    {
        for (const OrvoSettings &record : all_orvo_settings())
            if (record.internal_id == internal_id)
                return record;
        return OrvoSettings();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        Q_INIT_RESOURCE(resources);
    }

    void init()
    {
        boxes_.clear();
        answer_ = QMessageBox::Yes;
        recorder_.tick_do_not_ask_again = false;
        settings().remove(QStringLiteral("connections"));
        emulator_ = std::make_unique<Emulator>();
        QVERIFY(emulator_->start());
        manager_ = std::make_unique<ConnectionManager>(50);
        set_cm(manager_.get());
        manager_->start();
    }

    void cleanup()
    {
        manager_->kelmond_disconnect();
        manager_->stop();
        manager_->wait();
        set_cm(nullptr);
        manager_.reset();
        emulator_.reset();
    }

    void enabling_follows_the_access_level_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 0; level <= 4; ++level)
            QTest::addRow("level %d", level) << level;
    }

    void enabling_follows_the_access_level()
    {
        QFETCH(int, level);
        Pellicon window;
        QVERIFY(!child<QPushButton>(window, "btn_plc_start")->isEnabled());
        QVERIFY(!child<QMenu>(window, "men_plc")->isEnabled());

        emulator_->control(QStringLiteral("set_xmlmodus"), {level});
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        QVERIFY(child<QPushButton>(window, "btn_plc_start")->isEnabled());
        QVERIFY(child<QPushButton>(window, "btn_plc_restart")->isEnabled());
        QVERIFY(child<QAction>(window, "act_disconnect")->isEnabled());
        QCOMPARE(child<QAction>(window, "act_reset")->isEnabled(), level >= 3);
        QCOMPARE(child<QAction>(window, "act_options")->isEnabled(), level >= 2);
        QVERIFY(child<QAction>(window, "act_logs")->isEnabled());
        QVERIFY(child<QPushButton>(window, "btn_plc_logs")->isEnabled());
        QCOMPARE(child<QAction>(window, "act_program")->isEnabled(), level >= 2);
        QCOMPARE(child<QAction>(window, "act_developer")->isEnabled(), level >= 3);
        // The fields may show their texts cut to their width; the tool tips hold them whole.
        QCOMPARE(child<QLineEdit>(window, "txt_host")->toolTip(), QStringLiteral("Emulator TCP"));
        QCOMPARE(child<QLineEdit>(window, "txt_connection")->toolTip(), QStringLiteral("127.0.0.1"));

        child<QAction>(window, "act_disconnect")->trigger();
        QVERIFY(!child<QPushButton>(window, "btn_plc_start")->isEnabled());
        QVERIFY(child<QLineEdit>(window, "txt_host")->text().isEmpty());
    }

    // The log viewer and the options open only for a service that has them.
    void logs_and_options_check_the_service()
    {
        emulator_->control(QStringLiteral("set_xmlmodus"), {1});
        emulator_->control(QStringLiteral("set_methods"), QVariantList{QVariant(QVariantList{"version", "xmlmodus", "plcexitcode"})});
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        child<QPushButton>(window, "btn_plc_logs")->click();
        QCOMPARE(boxes_, QStringList{QStringLiteral("Warning: This version of Log Viewer is not supported in version "
                                                    "1.4.2 of Kelmond on your Orvo. At least version 0.4.1 is required.")});
        auto *viewer = window.findChild<QMainWindow *>(QStringLiteral("win_orvologfile"));
        QVERIFY(viewer && !viewer->isVisible());
        auto *options = child<QAction>(window, "act_options");
        options->setEnabled(true);  // level 1 leaves it disabled; the check must hold anyway
        options->trigger();
        QCOMPARE(boxes_.last(), QStringLiteral("Warning: XML-RPC access mode in the Kelmond configuration is too low "
                                               "to access this dialog."));

        child<QAction>(window, "act_disconnect")->trigger();
        emulator_->control(QStringLiteral("set_methods"), {QStringLiteral("")});
        emulator_->control(QStringLiteral("set_xmlmodus"), {4});
        emulator_->control(QStringLiteral("set_version"), {QStringLiteral("0.5.9")});
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        options->trigger();
        QCOMPARE(boxes_.last(), QStringLiteral("Error: The version of Kelmond on your Orvo (0.5.9) is too old. This "
                                               "version of Pellicon requires at least version 0.6.0 of Kelmond. Update "
                                               "your Orvo."));
        child<QAction>(window, "act_logs")->trigger();
        QVERIFY(viewer->isVisible());
        QCOMPARE(boxes_.size(), 3);
        viewer->close();
    }

    void status_field_shows_the_poll()
    {
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->unix_record()));
        child<QPushButton>(window, "btn_plc_start")->click();
        auto *status = child<QLineEdit>(window, "txt_status");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Running"), 15000);
        QCOMPARE(status->styleSheet(), QStringLiteral("background: green"));
        child<QPushButton>(window, "btn_plc_stop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Program terminated"), 15000);
    }

    // "PLC stop" stops a machine: it asks first, No leaves the program running, and "Do not ask
    // again" with Yes is kept for this connection only.
    void plc_stop_asks_first()
    {
        Pellicon window;
        OrvoSettings record = emulator_->tcp_record();
        record.save_settings();
        QVERIFY(connect_window(window, record));
        auto *stop = child<QPushButton>(window, "btn_plc_stop");
        emulator_->take_calls();
        const QString question = QStringLiteral("Stop PLC program: Stop the control program on \"%1\"?\n"
                                                "The machine it controls stops with it.").arg(record.name);

        answer_ = QMessageBox::No;
        stop->click();
        QCOMPARE(boxes_, QStringList{question});
        QVERIFY(!emulator_->take_calls().contains(QStringLiteral("plcstop")));

        answer_ = QMessageBox::Yes;
        recorder_.tick_do_not_ask_again = true;
        stop->click();
        QVERIFY(emulator_->take_calls().contains(QStringLiteral("plcstop")));
        boxes_.clear();
        stop->click();
        QVERIFY(boxes_.isEmpty());
        QVERIFY(emulator_->take_calls().contains(QStringLiteral("plcstop")));

        manager_->kelmond_disconnect();
        QVERIFY(!stored(record.internal_id).ask_before_plc_stop);
        QVERIFY(OrvoSettings().ask_before_plc_stop);
    }

    void failed_connect_shows_the_error()
    {
        Pellicon window;
        OrvoSettings dead = emulator_->unix_record();
        dead.address = QStringLiteral("/nonexistent/kelmond.sock");
        QVERIFY(connect_window(window, dead));
        QTRY_COMPARE(boxes_.size(), 1);
        QVERIFY(boxes_.first().startsWith(QStringLiteral("Error: Cannot connect to Kelmond XML-RPC service.")));
        QVERIFY(!manager_->connected());
    }

    // A poll that fails says in the status bar what happened, in the user's terms, and the text
    // goes as soon as the controller answers again.
    void the_status_bar_says_what_happened_until_recovery()
    {
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        QStringList seen;
        connect(window.statusBar(), &QStatusBar::messageChanged, this, [&seen](const QString &message) { seen << message; });
        emulator_->control(QStringLiteral("misbehave"), {QStringLiteral("close"), 3});
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("The connection to the controller was lost")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), QString(), 10000);
    }

    void reset_driver_asks_first()
    {
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        emulator_->take_calls();
        answer_ = QMessageBox::No;
        child<QAction>(window, "act_reset")->trigger();
        QVERIFY(!emulator_->take_calls().contains(QStringLiteral("resetkavrin")));
        answer_ = QMessageBox::Yes;
        child<QAction>(window, "act_reset")->trigger();
        QVERIFY(emulator_->take_calls().contains(QStringLiteral("resetkavrin")));
        QCOMPARE(boxes_.last(), QStringLiteral("Success: Kavrin reset completed successfully."));
    }

    // Rejected credentials: the error box, then the login asks again; the right password connects.
    void rejected_login_asks_again()
    {
        SshServer ssh;
        QVERIFY(ssh.start({QStringLiteral("--password"), ssh.password()}));
        use_ssh();
        Pellicon window;
        LoginAnswers answers({QStringLiteral("wrong"), ssh.password()});
        answer_logins(answers);
        window._kelmond_connect(ssh_record(ssh));
        QTRY_VERIFY_WITH_TIMEOUT(manager_->connected(), 30000);
        QCOMPARE(answers.asked.load(), 2);
        QCOMPARE(boxes_, QStringList{QStringLiteral("Error: The combination of username and password was rejected "
                                                    "by the SSH server.\n\nTry again.")});
    }

    // The host key is asked about before the password: no password is typed for a refused host,
    // and a trusted one is asked about once, before the login.
    void host_key_is_checked_before_the_password_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("refused") << false;
        QTest::newRow("trusted") << true;
    }

    void host_key_is_checked_before_the_password()
    {
        QFETCH(bool, trusted);
        SshServer ssh;
        QVERIFY(ssh.start({QStringLiteral("--password"), ssh.password()}));
        LoginAnswers answers({ssh.password()});
        std::atomic_int questions{0};
        std::atomic_int logins_before_question{-1};
        const HostKeyVerifier verifier = [&](const HostKeyInfo &) {
            logins_before_question = answers.asked.load();
            ++questions;
            return trusted;
        };
        SshTunnelOptions options;
        options.known_hosts_file = config_.filePath(QStringLiteral("known_hosts"));
        QFile::remove(options.known_hosts_file);
        manager_->set_tunnel_opener(make_ssh_tunnel_opener(verifier, options), make_ssh_host_key_checker(verifier, options));
        Pellicon window;
        answer_logins(answers);
        window._kelmond_connect(ssh_record(ssh));
        QCOMPARE(questions.load(), 1);
        QCOMPARE(logins_before_question.load(), 0);
        if (!trusted) {
            QCOMPARE(answers.asked.load(), 0);
            QCOMPARE(boxes_.size(), 1);
            QVERIFY2(boxes_.first().startsWith(QStringLiteral("Error: Cannot connect to SSH server:")), qPrintable(boxes_.first()));
            QVERIFY(!manager_->connected());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(manager_->connected(), 30000);
        QCOMPARE(answers.asked.load(), 1);
        QCOMPARE(questions.load(), 1);  // the tunnel finds the key recorded
    }

    // The tunnel stands but nothing answers: one information box, one retry that enables the
    // service with the same password, and after its failure the error box and no further retry.
    void unanswered_tunnel_retries_once_with_enabling()
    {
        SshServer ssh;
        QVERIFY(ssh.start({QStringLiteral("--password"), ssh.password(), QStringLiteral("--rewrite"),
                           QStringLiteral("sudo =false ")}));
        use_ssh();
        Pellicon window;
        LoginAnswers answers({ssh.password(), ssh.password(), ssh.password()});
        answer_logins(answers);
        OrvoSettings record = ssh_record(ssh);
        record.port = 1;  // nothing listens behind the tunnel
        window._kelmond_connect(record);
        QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 2, 30000);
        // No attempt is left to bring a third box.
        QTRY_VERIFY(window.findChildren<ConnectingKelmond *>().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(boxes_.size(), 2);
        QVERIFY(boxes_[0].startsWith(QStringLiteral("Information: Cannot connect to the Kelmond service through the SSH tunnel.")));
        QVERIFY(boxes_[1].startsWith(QStringLiteral("Error: Can not activate Kelmond on remote Orvo.")));
        // The retry uses the password the user gave for this attempt: one login only.
        QCOMPARE(answers.asked.load(), 1);
        QVERIFY(!manager_->connected());
    }

    void watch_mode_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("with_psstart");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("button_enabled");
        QTest::addColumn<QString>("trouble");  // what goes wrong once connected
        QTest::newRow("service without watch mode") << 4 << false << "Warning: The watch mode is not supported in version 1.4.2" << false << false << "";
        QTest::newRow("access level 0") << 0 << true << "Error: Cannot load this function, because your ACL level is too low." << false << true << "";
        QTest::newRow("watching") << 1 << true << QString() << true << true << "";
        QTest::newRow("service gone") << 1 << true << "Error: The Kelmond service on your Orvo did not answer.\nCheck the connection"
                                      << false << true << "kill";
        QTest::newRow("unusable description") << 1 << true << "Error: Cannot load Lumexa configuration.\nCheck hardware configuration"
                                              << false << true << "bad description";
    }

    void watch_mode()
    {
        QFETCH(int, level);
        QFETCH(bool, with_psstart);
        QFETCH(QString, box);
        emulator_->control(QStringLiteral("set_xmlmodus"), {level});
        QVariantList methods{"version", "xmlmodus", "plcexitcode"};
        if (with_psstart)
            methods << "psstart" << "psstop" << "ps_devices" << "ps_inps" << "ps_outs" << "ps_values";
        emulator_->control(QStringLiteral("set_methods"), QVariantList{QVariant(methods)});
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        QFETCH(QString, trouble);
        if (trouble == QStringLiteral("kill"))
            emulator_->kill();
        else if (!trouble.isEmpty())
            emulator_->control(QStringLiteral("set_description_bytes"), {QStringLiteral("inps"), QByteArray("garbage")});
        auto *button = child<QPushButton>(window, "btn_plc_debug");
        button->setEnabled(true);  // level 0 leaves it disabled; the check must hold anyway
        button->click();
        if (box.isEmpty())
            QVERIFY(boxes_.isEmpty());
        else
            QVERIFY2(boxes_.size() == 1 && boxes_.first().startsWith(box), qPrintable(boxes_.join(QLatin1Char('|'))));
        QTEST(window.findChild<DebugControl *>() != nullptr, "embedded");
        QCOMPARE(button->isChecked(), box.isEmpty());
        QTEST(button->isEnabled(), "button_enabled");
        if (button->isChecked()) {
            button->click();
            QTRY_VERIFY(window.findChild<DebugControl *>() == nullptr);
        }
    }

    // What the windows stored during a connection is what the next connect from the menu starts
    // with, and is what the disconnect after it writes back.
    void menu_entry_connects_with_the_stored_record()
    {
        Pellicon window;
        OrvoSettings record = emulator_->tcp_record();
        record.save_settings();
        QVERIFY(pick(window, record.name));
        QVERIFY(manager_->connected());
        manager_->update_settings([](OrvoSettings &live) { live.watch_path = QStringLiteral("/from/first/connection"); });

        QVERIFY(pick(window, record.name));
        QVERIFY(manager_->connected());
        QCOMPARE(manager_->settings().watch_path, QStringLiteral("/from/first/connection"));
        manager_->kelmond_disconnect();
        QCOMPARE(stored(record.internal_id).watch_path, QStringLiteral("/from/first/connection"));
        QCOMPARE(all_orvo_settings().size(), 1);
    }

    // Discovery finds the emulator, connects to it as a new saved connection, and the editor
    // deletes that connection while it is live: the disconnect does not bring it back. Both
    // dialogs leave the connections menu rebuilt.
    void discovery_and_editor_from_the_file_menu()
    {
        Pellicon window;
        QVERIFY(child<QAction>(window, "act_search")->isEnabled());
        QVERIFY(child<QAction>(window, "act_connections")->isEnabled());
        QVERIFY(connect_from_discovery(window, "act_connect_xmlrpc"));
        QVERIFY(manager_->connected());
        const QString id = manager_->settings().internal_id;
        QCOMPARE(stored(id).folder, QStringLiteral("Automatically discovered"));
        QCOMPARE(child<QMenu>(window, "men_connections")->actions().size(), 1);

        manager_->update_settings([](OrvoSettings &live) { live.watch_path = QStringLiteral("/late"); });
        auto *editor = window.findChild<OrvoPlcList *>();
        QTimer::singleShot(0, editor, [editor] {
            auto *tree = editor->findChild<QTreeWidget *>(QStringLiteral("tre_connections"));
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            editor->findChild<QPushButton *>(QStringLiteral("btn_delete"))->click();
            editor->accept();
        });
        child<QAction>(window, "act_connections")->trigger();
        QVERIFY(child<QMenu>(window, "men_connections")->actions().isEmpty());
        manager_->kelmond_disconnect();
        QVERIFY(all_orvo_settings().isEmpty());
    }

    // The last-used values of a session survive the dialogs that touch its record meanwhile:
    // the editor's Save, which gives an entry from before ids existed an id of its own, and a
    // connect from the discovery dialog, whose copy of the record is older than the session.
    void last_used_values_survive_editor_and_discovery()
    {
        OrvoSettings record = emulator_->tcp_record();
        record.save_settings();
        settings().locked([&](QSettings &s) {
            s.beginWriteArray(QStringLiteral("connections"));
            s.setArrayIndex(0);
            s.remove(QStringLiteral("internal_id"));
            s.endArray();
        });
        Pellicon window;
        QVERIFY(pick(window, record.name));
        QCOMPARE(manager_->settings().internal_id, QStringLiteral("legacy"));
        manager_->update_settings([](OrvoSettings &live) { live.watch_path = QStringLiteral("/first"); });

        auto *editor = window.findChild<OrvoPlcList *>();
        QTimer::singleShot(0, editor, [editor] { editor->accept(); });
        child<QAction>(window, "act_connections")->trigger();
        const QString id = all_orvo_settings().first().internal_id;
        QCOMPARE(manager_->settings().internal_id, id);
        manager_->kelmond_disconnect();
        QCOMPARE(stored(id).watch_path, QStringLiteral("/first"));

        QVERIFY(pick(window, record.name));
        manager_->update_settings([](OrvoSettings &live) { live.watch_path = QStringLiteral("/second"); });
        QVERIFY(connect_from_discovery(window, "act_connect"));
        QVERIFY(manager_->connected());
        QCOMPARE(manager_->settings().internal_id, id);
        QCOMPARE(manager_->settings().watch_path, QStringLiteral("/second"));
        manager_->kelmond_disconnect();
        QCOMPARE(stored(id).watch_path, QStringLiteral("/second"));
        QCOMPARE(all_orvo_settings().size(), 1);
    }

    // A connection saved before ids existed, over SSH, picked twice: still one connection, with
    // one id that its saved password belongs to.
    void legacy_ssh_connection_stays_one_connection()
    {
        SshServer ssh;
        QVERIFY(ssh.start({QStringLiteral("--password"), ssh.password()}));
        use_ssh();
        OrvoSettings legacy = ssh_record(ssh);
        settings().locked([&](QSettings &s) {
            s.beginWriteArray(QStringLiteral("connections"));
            s.setArrayIndex(0);
            s.remove(QStringLiteral("internal_id"));
            s.endArray();
        });
        Pellicon window;
        LoginAnswers answers({ssh.password(), ssh.password()});
        answer_logins(answers);
        QVERIFY(pick(window, legacy.name));
        QTRY_VERIFY_WITH_TIMEOUT(manager_->connected(), 30000);
        const QString id = manager_->settings().internal_id;
        QVERIFY(id != QStringLiteral("legacy") && !id.isEmpty());

        QVERIFY(pick(window, legacy.name));
        QTRY_VERIFY_WITH_TIMEOUT(manager_->connected(), 30000);
        QCOMPARE(manager_->settings().internal_id, id);
        manager_->kelmond_disconnect();
        QCOMPARE(all_orvo_settings().size(), 1);
        QCOMPARE(all_orvo_settings().first().internal_id, id);
    }

    // Picking another connection while an IO window is open: its position goes into the record
    // of the connection it belongs to, not into the next one.
    void switching_connections_keeps_io_window_positions()
    {
        OrvoSettings first = emulator_->tcp_record();
        first.save_settings();
        OrvoSettings second = emulator_->unix_record();
        second.save_settings();
        Pellicon window;
        window.show();
        QVERIFY(pick(window, first.name));
        child<QPushButton>(window, "btn_plc_debug")->click();
        auto *panel = window.findChild<DebugControl *>();
        QVERIFY(panel);
        auto *device_button = panel->findChild<QPushButton *>(QStringLiteral("0"));
        QVERIFY(device_button);
        device_button->click();
        // A new IO window opens on the screen, beside the main window: its menu stays free.
        QWidget *io_window = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("DebugIos") && top->isVisible())
                io_window = top;
        QVERIFY(io_window);
        const QWidget *menu = child<QMenuBar>(window, "menubar");
        QVERIFY(menu);
        const QRect menu_area(menu->mapToGlobal(QPoint()), menu->size());
        QVERIFY2(!io_window->frameGeometry().intersects(menu_area),
                 qPrintable(QStringLiteral("IO window %1,%2 %3x%4, menu %5,%6 %7x%8, main %9,%10 %11x%12")
                                .arg(io_window->x()).arg(io_window->y()).arg(io_window->width()).arg(io_window->height())
                                .arg(menu_area.x()).arg(menu_area.y()).arg(menu_area.width()).arg(menu_area.height())
                                .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        QVERIFY(window.screen()->availableGeometry().contains(io_window->frameGeometry()));

        QVERIFY(pick(window, second.name));
        QVERIFY(manager_->connected());
        QVERIFY(stored(first.internal_id).debug_geos.contains(0));
        QVERIFY(!manager_->settings().debug_geos.contains(0));
    }

    // The window closes while a connect attempt is still to ask about a host key: the question
    // is answered "not trusted" without a box, so that the attempt and the program can end.
    void closing_cancels_the_host_key_question()
    {
        const HostKeyInfo key{QStringLiteral("127.0.0.1"), 22, QStringLiteral("ssh-ed25519"), QStringLiteral("SHA256:x")};
        auto window = std::make_unique<Pellicon>();
        window->show();
        const HostKeyVerifier verify = window->host_key_verifier();

        // While the window is open, a tunnel's thread gets the user's answer.
        std::atomic_int answer{-1};
        std::thread asking([&] { answer = verify(key) ? 1 : 0; });
        QTRY_COMPARE(answer.load(), 1);
        asking.join();
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_.first().startsWith(QStringLiteral("Unknown SSH host: The SSH host 127.0.0.1 (port 22)")));

        // A question queued but not yet shown when the window closes.
        answer = -1;
        std::thread pending([&] { answer = verify(key) ? 1 : 0; });
        window->close();
        pending.join();
        QCOMPARE(answer.load(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(boxes_.size(), 1);

        // And one that comes after the close, even with the window gone.
        window.reset();
        std::thread later([&] { answer = verify(key) ? 1 : 0; });
        later.join();
        QCOMPARE(answer.load(), 0);
        QCOMPARE(boxes_.size(), 1);
    }

    // A long name shows its start and can be read whole; a disconnect keeps the window's width.
    void long_texts_and_the_window_width()
    {
        Pellicon window;
        window.show();
        OrvoSettings record = emulator_->tcp_record();
        record.name = QStringLiteral("Hall 7, packaging line 3, second controller from the left, by the door");
        QVERIFY(connect_window(window, record));
        auto *host = child<QLineEdit>(window, "txt_host");
        QCOMPARE(host->cursorPosition(), 0);
        QCOMPARE(host->toolTip(), record.name);
        // Cut in the middle, so that both ends stay readable, and within the field.
        window.resize(600, window.height());
        QTRY_VERIFY(host->width() > 200);
        QVERIFY2(host->text().startsWith(QStringLiteral("Hall")) && host->text().endsWith(QStringLiteral("door"))
                     && host->text().contains(QChar(0x2026)),
                 qPrintable(host->text()));
        QVERIFY(host->fontMetrics().horizontalAdvance(host->text()) < host->width());
        QCOMPARE(child<QLabel>(window, "lbl_host")->text(), QStringLiteral("Controller:"));
        window.resize(window.width() + 150, window.height());
        const int width = window.width();

        manager_->kelmond_disconnect();
        QCOMPARE(window.width(), width);
        QVERIFY(host->toolTip().isEmpty());

        window.statusBar()->showMessage(QStringLiteral("a long error text"));
        QCOMPARE(window.statusBar()->toolTip(), QStringLiteral("a long error text"));
    }

    // The controller's name and the connection's messages show as plain text in the header
    // fields' tool tips and the status bar's.
    void outside_texts_show_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        Pellicon window;
        OrvoSettings record = emulator_->tcp_record();
        record.name = MARKUP;
        record.save_settings();
        QVERIFY(connect_window(window, record));
        window.statusBar()->showMessage(MARKUP);
        window.build_connections_menu();
        const PlainTextCheck::Report report = PlainTextCheck::inspect(window);
        QCOMPARE(report.places, 2);
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    // "Lumexa configuration" opens the controller's web page: the address as the URL's host and
    // nothing else, and nothing for a local socket.
    void lumexa_link_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("ip address") << "10.0.0.5" << "http://10.0.0.5/";
        QTest::newRow("host name") << "orvo-hall3.local" << "http://orvo-hall3.local/";
        QTest::newRow("ipv6") << "fd00::5" << "http://[fd00::5]/";
        QTest::newRow("path smuggled in") << "evil.example/steal?x=1" << "";
        QTest::newRow("unix socket") << "/run/kelmond/xmlrpc.socket" << "";
    }

    void lumexa_link()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        manager_->update_settings([&](OrvoSettings &live) { live.address = address; });
        child<QAction>(window, "act_lumexa")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.urls, opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    // Without a browser (the offscreen platform has none) the user gets the address to copy.
    void lumexa_link_without_a_browser()
    {
        Pellicon window;
        OrvoSettings record = emulator_->tcp_record();
        QVERIFY(connect_window(window, record));
        child<QAction>(window, "act_lumexa")->trigger();
        QCOMPARE(boxes_, QStringList{QStringLiteral("Lumexa configuration: No web browser could be opened. Open this "
                                                    "address in a browser:\n\nhttp://127.0.0.1/")});
    }

    // The program dialog opens from its action and closes with the connection; the file
    // manager is made anew for every connection and goes with it.
    void program_dialog_and_file_manager_follow_the_connection()
    {
        Pellicon window;
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        QPointer<OrvoFiles> first = window.findChild<OrvoFiles *>();
        QVERIFY(first);
        // A program sent after connecting (from the program dialog, say) is there when the file
        // manager opens, without a reload.
        emulator_->control(QStringLiteral("put_program_file"), {QStringLiteral("main.py"), QByteArray("x")});
        child<QAction>(window, "act_developer")->trigger();
        QVERIFY(first->isVisible());
        QCOMPARE(first->findChild<QTreeWidget *>(QStringLiteral("tree_files_orvo"))->topLevelItemCount(), 1);

        auto *program = window.findChild<OrvoProgram *>();
        QVERIFY(program);
        bool was_open = false;
        QTimer::singleShot(200, &window, [&] {
            was_open = program->isVisible();
            child<QAction>(window, "act_disconnect")->trigger();
        });
        child<QAction>(window, "act_program")->trigger();
        QVERIFY(was_open);
        QVERIFY(!program->isVisible());
        QTRY_VERIFY(first && first->isHidden());

        QVERIFY(connect_window(window, emulator_->tcp_record()));
        QVERIFY(!first);
        QCOMPARE(window.findChildren<OrvoFiles *>().size(), 1);
        QVERIFY(window.findChild<OrvoFiles *>()->isHidden());

        emulator_->control(QStringLiteral("set_xmlmodus"), {1});
        manager_->refresh_xml_mode();
        QTRY_COMPARE(manager_->xml_mode(), 1);
        child<QAction>(window, "act_program")->setEnabled(true);
        child<QAction>(window, "act_program")->trigger();
        QCOMPARE(boxes_.last(), QStringLiteral("Warning: XML-RPC access mode in the Kelmond configuration is too low to access this dialog."));
    }

    void closing_disconnects()
    {
        Pellicon window;
        window.show();
        QVERIFY(connect_window(window, emulator_->tcp_record()));
        QVERIFY(manager_->connected());
        window.close();
        QVERIFY(!manager_->connected());
    }
};

QTEST_MAIN(TestPellicon)
#include "tst_pellicon.moc"
