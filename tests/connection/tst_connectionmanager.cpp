/*
 * Drives ConnectionManager against a controller emulator over real TCP and Unix sockets. Each test
 * gets its own emulator, created lazily by emulator() and destroyed in cleanup, so control
 * settings such as misbehave, set_delay or set_version never carry over. Settings go to a
 * temporary XDG_CONFIG_HOME so saved records stay out of the real store. SignalRecorder collects
 * the manager's signals with their arguments and waits for ones delivered later, which is how
 * tests check signal order, error kinds and the polling thread's status reports.
 */
#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "connection/SettingsStore.h"
#include "support/Emulator.h"
#include "support/SignalRecorder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The connection manager against the emulator over real sockets, with its polling thread
// running where the test needs it.
class TestConnectionManager : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Empty until a test first calls emulator(); polling_reports_status_errors_and_recovery
    // replaces it directly to restart the service on the same port.
    std::unique_ptr<Emulator> emulator_;

    // connect_error carries the failure kind as its third argument, as an int of ConnectionFail.
    static int kind_of(const SignalRecorder::Entry &e) { return e.args[2].toInt(); }

    // A fresh emulator for the test that asks for one, started at its first use; tests that
    // need no service start none.
    Emulator *emulator()
    {
        // Started at first use, so tests that never touch the service start none; a failed start
        // ends the whole run through qFatal.
        if (!emulator_) {
            emulator_ = std::make_unique<Emulator>();
            if (!emulator_->start())
                qFatal("The controller emulator did not start");
        }
        return emulator_.get();
    }

private slots:
    // Runs before every test, so records written by save_settings and read by all_orvo_settings
    // live in config_, which exists as long as the test object.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path())); }
    void cleanup() { emulator_.reset(); }

    void connects_over_tcp_and_unix_socket()
    {
        // The same checks run once per socket kind, each with a fresh manager and recorder.
        for (const OrvoSettings &record : {emulator()->tcp_record(), emulator()->unix_record()}) {
            ConnectionManager m;
            SignalRecorder signals_(m);
            QVERIFY(m.kelmond_connect(record));
            QVERIFY(m.connected());
            // The emulator's defaults: XML level 4, version text split into 1, 4, 2, and a method
            // list that includes plcstart.
            QCOMPARE(m.xml_mode(), 4);
            QVERIFY(m.has_xml_func(QStringLiteral("plcstart")));
            QCOMPARE(m.kelmond_version(), (std::array<int, 3>{1, 4, 2}));
            QCOMPARE(m.settings().address, record.address);
            QCOMPARE(m.call_remote_function(QStringLiteral("plcstart")).toInt(), 0);
            QCOMPARE(m.call_remote_function(QStringLiteral("plcexitcode")).toInt(), -1);
            m.kelmond_disconnect();
            QVERIFY(!m.connected());
            // After disconnect the mode is back to -1 and no method is known any more.
            QCOMPARE(m.xml_mode(), -1);
            QVERIFY(m.xml_funcs().isEmpty());
            // Signals may be delivered later through the event loop, so the test waits until
            // established, disconnecting and disconnected are all recorded.
            QVERIFY(signals_.wait_for([&] { return signals_.names().size() == 3; }));
            QCOMPARE(signals_.names(), (QStringList{"connection_established", "connection_disconnecting", "connection_disconnected"}));
        }
    }

    void version_text_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVector<int>>("numbers");
        // Three numbers are needed and text around them is ignored: "Kelmond 2.10.31-1" gives 2,
        // 10, 31, while "1.2" with only two numbers is refused.
        QTest::newRow("beta") << "0.9.5~beta" << true << QVector<int>{0, 9, 5};
        QTest::newRow("prefixed") << "Kelmond 2.10.31-1" << true << QVector<int>{2, 10, 31};
        QTest::newRow("two numbers") << "1.2" << false << QVector<int>{};
        QTest::newRow("no numbers") << "unknown" << false << QVector<int>{};
    }

    void version_text()
    {
        QFETCH(QString, version);
        QFETCH(bool, accepted);
        QFETCH(QVector<int>, numbers);
        // Set before connecting, so the version query made during connect gets this text.
        emulator()->control(QStringLiteral("set_version"), {version});
        ConnectionManager m;
        SignalRecorder signals_(m);
        QCOMPARE(m.kelmond_connect(emulator()->tcp_record()), accepted);
        if (accepted) {
            // The raw text is kept as received, beside the parsed numbers.
            QCOMPARE(m.kelmond_version_str(), version);
            QCOMPARE(m.kelmond_version(), (std::array<int, 3>{numbers[0], numbers[1], numbers[2]}));
            return;
        }
        QVERIFY(!m.connected());
        QVERIFY(signals_.wait_for([&] { return !signals_.of(QStringLiteral("connect_error")).isEmpty(); }));
        // A refused connect emits connection_error_observed before connect_error and no
        // connection_established at all.
        QCOMPARE(signals_.names(), (QStringList{"connection_error_observed", "connect_error"}));
        const auto error = signals_.of(QStringLiteral("connect_error")).first();
        QCOMPARE(error.args[0].toString(), QStringLiteral("Error"));
        QVERIFY(error.args[1].toString().startsWith(QStringLiteral("Cannot connect to Kelmond XML-RPC service.\n\nPossible reasons:\n- Orvo is offline.")));
        // An unusable version counts as the same failure kind as an unreadable answer.
        QCOMPARE(kind_of(error), int(ConnectionFail::NO_XML_RPC));
        // The fourth argument carries the record that was tried.
        QCOMPARE(error.args[3].value<OrvoSettings>().port, emulator()->tcp_port());
    }

    void bad_answers_fail_the_connect_data()
    {
        QTest::addColumn<QString>("misbehaviour");
        for (const char *kind : {"nonxml", "html", "truncated", "close", "wrongtypes", "fault"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void bad_answers_fail_the_connect()
    {
        QFETCH(QString, misbehaviour);
        // -1 keeps the misbehaviour for every request, so each try during connect fails.
        emulator()->control(QStringLiteral("misbehave"), {misbehaviour, -1});
        ConnectionManager m;
        SignalRecorder signals_(m);
        QVERIFY(!m.kelmond_connect(emulator()->unix_record()));
        QVERIFY(signals_.wait_for([&] { return !signals_.of(QStringLiteral("connect_error")).isEmpty(); }));
        // Every kind of bad answer is reported as NO_XML_RPC.
        QCOMPARE(kind_of(signals_.of(QStringLiteral("connect_error")).first()), int(ConnectionFail::NO_XML_RPC));
        QVERIFY(!m.connected());
    }

    void ssh_without_tunnel_support_reports_ssh_connect()
    {
        ConnectionManager m;
        SignalRecorder signals_(m);
        OrvoSettings record = emulator()->tcp_record();
        // Asking for an SSH tunnel where it is not supported fails as SSH_CONNECT rather than as a
        // plain connection failure.
        record.ssh_use_tunnel = true;
        QVERIFY(!m.kelmond_connect(record, QStringLiteral("secret")));
        QVERIFY(signals_.wait_for([&] { return !signals_.of(QStringLiteral("connect_error")).isEmpty(); }));
        const auto error = signals_.of(QStringLiteral("connect_error")).first();
        QCOMPARE(kind_of(error), int(ConnectionFail::SSH_CONNECT));
        QVERIFY(error.args[1].toString().startsWith(QStringLiteral("Cannot connect to SSH server:\n\n")));
    }

    void guarded_call_when_not_connected()
    {
        ConnectionManager m;
        // Each expected message is consumed by one call, so it is registered again before the
        // throwing form, which logs the same line.
        QTest::ignoreMessage(QtCriticalMsg, "Not connected while calling plcstart");
        QCOMPARE(m.call_remote_function(QStringLiteral("plcstart")), QVariant());
        QTest::ignoreMessage(QtCriticalMsg, "Not connected while calling plcstart");
        try {
            // True as fourth argument makes a failure throw instead of returning the default.
            m.call_remote_function(QStringLiteral("plcstart"), {}, {}, true);
            QFAIL("no error");
        } catch (const ConnectionError &e) {
            QCOMPARE(e.text(), QStringLiteral("Connection manager not connected"));
        }
    }

    void guarded_call_failures()
    {
        ConnectionManager m;
        QVERIFY(m.kelmond_connect(emulator()->tcp_record()));
        // A count of 2 faults the next two calls: the first gives its default 77, the second
        // throws the fault.
        emulator()->control(QStringLiteral("misbehave"), {QStringLiteral("fault"), 2});
        QCOMPARE(m.call_remote_function(QStringLiteral("plcexitcode"), {}, 77), QVariant(77));
        try {
            m.call_remote_function(QStringLiteral("plcexitcode"), {}, {}, true);
            QFAIL("no fault");
        } catch (const XmlRpcFault &fault) {
            QCOMPARE(fault.code(), 1);
            QCOMPARE(fault.fault_string(), QStringLiteral("Emulated fault"));
        }
        // libcurl retries once on a kept-alive connection that closes unanswered: make every try fail.
        emulator()->control(QStringLiteral("misbehave"), {QStringLiteral("close"), -1});
        QVERIFY_EXCEPTION_THROWN(m.call_remote_function(QStringLiteral("plcexitcode"), {}, {}, true), TransportError);
        // An empty misbehaviour with count 0 switches it off; the following call then returns the
        // real exit code 0, not the default 77, so the default is used only on failure.
        emulator()->control(QStringLiteral("misbehave"), {QString(), 0});
        QCOMPARE(m.call_remote_function(QStringLiteral("plcexitcode"), {}, 77), QVariant(0));
    }

    void second_call_waits_at_most_one_second_for_the_lock()
    {
        ConnectionManager m;
        QVERIFY(m.kelmond_connect(emulator()->tcp_record()));
        // Clears the record of calls so the wait below sees only the slow call.
        emulator()->take_calls();
        // Answers are delayed so the call in the thread keeps holding the connection lock.
        emulator()->control(QStringLiteral("set_delay"), {5});
        std::atomic_bool slow_done{false};
        // m is declared before the thread, so the thread is joined before m is destroyed even if a
        // check returns early.
        std::jthread slow([&] {
            m.call_remote_function(QStringLiteral("plcexitcode"));
            slow_done = true;
        });
        // Wait until the slow call is at the service, so it surely holds the lock.
        QVERIFY(QTest::qWaitFor([&] { return !emulator()->control(QStringLiteral("calls")).toList().isEmpty(); }, 10000));
        // A proxy for a write batch is handed out at once, not after the call in flight.
        QVERIFY(m.get_cli() != nullptr);
        QVERIFY(!slow_done);
        // The lock stays held by the slow call, so this call gives up within one second and
        // returns its default; the throwing form reports the lock failure instead.
        QCOMPARE(m.call_remote_function(QStringLiteral("xmlmodus"), {}, QStringLiteral("default")), QVariant(QStringLiteral("default")));
        try {
            m.call_remote_function(QStringLiteral("xmlmodus"), {}, {}, true);
            QFAIL("no error");
        } catch (const ConnectionError &e) {
            QCOMPARE(e.text(), QStringLiteral("Can not get lock of connection"));
        }
        // Joined before the delay is removed, so the slow call has finished with the delayed
        // answer.
        slow.join();
        emulator()->control(QStringLiteral("set_delay"), {0});
    }

    void psstart_reloads_methods_and_disconnect_stops_it()
    {
        ConnectionManager m;
        SignalRecorder signals_(m);
        QVERIFY(m.kelmond_connect(emulator()->tcp_record()));
        QVERIFY(!m.has_xml_func(QStringLiteral("ps_values")));
        const QVariantList methods{"version", "xmlmodus", "plcexitcode", "psstart", "psstop", "ps_values"};
        // Changes the service's method list; the manager sees it only after psstart, which makes
        // it load the methods again.
        emulator()->control(QStringLiteral("set_methods"), QVariantList{QVariant(methods)});
        QCOMPARE(m.call_remote_function(QStringLiteral("psstart")), QVariant(true));
        QVERIFY(m.has_xml_func(QStringLiteral("ps_values")));
        emulator()->take_calls();

        m.kelmond_disconnect();
        // Disconnecting stops the running ps first, and psstop is the only call it makes.
        QCOMPARE(emulator()->take_calls(), QStringList{QStringLiteral("psstop")});
        QCOMPARE(emulator()->control(QStringLiteral("state")).toMap().value(QStringLiteral("ps_running")), QVariant(false));

        // Disconnecting when idle does nothing and says nothing.
        QVERIFY(signals_.wait_for([&] { return signals_.names().size() == 3; }));
        m.kelmond_disconnect();
        // Lets any queued signal arrive before counting, so a second disconnect that emitted
        // something would be seen.
        QCoreApplication::processEvents();
        QCOMPARE(signals_.names().size(), 3);
    }

    void reconnect_signal_order()
    {
        ConnectionManager m;
        SignalRecorder signals_(m);
        QVERIFY(m.kelmond_connect(emulator()->tcp_record()));
        // Connecting while connected first ends the old connection, giving disconnecting and
        // disconnected before the new established.
        QVERIFY(m.kelmond_connect(emulator()->unix_record()));
        OrvoSettings dead = emulator()->tcp_record();
        dead.address = QStringLiteral("/nonexistent.sock");
        // The failed connect still ends the live connection first, so its disconnect pair comes
        // before the error pair.
        QVERIFY(!m.kelmond_connect(dead));
        QVERIFY(signals_.wait_for([&] { return signals_.names().contains(QStringLiteral("connect_error")); }));
        QCOMPARE(signals_.names(), (QStringList{"connection_established", "connection_disconnecting", "connection_disconnected",
                                                "connection_established", "connection_disconnecting", "connection_disconnected",
                                                "connection_error_observed", "connect_error"}));
    }

    // The write-back at disconnect stores what windows changed, and only into an entry that is
    // still saved: deleting or editing a connection while it is connected is never undone.
    void disconnect_writes_back_only_the_last_used_fields()
    {
        // Saves a named copy; the returned record keeps the internal_id that stored looks up.
        auto saved = [](OrvoSettings record, const QString &name) {
            record.name = name;
            record.save_settings();
            return record;
        };
        // Gives an empty optional when no saved record has the id, which is how deletion is
        // checked.
        auto stored = [](const QString &id) {
            const QList<OrvoSettings> all = all_orvo_settings();
            auto it = std::find_if(all.cbegin(), all.cend(), [&](const OrvoSettings &s) { return s.internal_id == id; });
            return it == all.cend() ? std::optional<OrvoSettings>() : *it;
        };
        // Changes the last-used fields on the manager's own copy of the record.
        auto use = [](ConnectionManager &m) {
            m.update_settings([](OrvoSettings &s) {
                s.last_dir_kavrin = QStringLiteral("/images");
                s.watch_files = QStringList{QStringLiteral("a.py")};
                s.debug_geos.insert(3, QByteArray("geo"));
                s.debug_formats.insert(QStringLiteral("gw_long_out"), QStringLiteral("float"));
            });
        };

        // Kept and untouched: the last-used fields arrive.
        const OrvoSettings kept = saved(emulator()->tcp_record(), QStringLiteral("kept"));
        ConnectionManager m;
        QVERIFY(m.kelmond_connect(kept));
        use(m);
        m.kelmond_disconnect();
        QCOMPARE(stored(kept.internal_id)->last_dir_kavrin, QStringLiteral("/images"));
        QCOMPARE(stored(kept.internal_id)->debug_geos.value(3), QByteArray("geo"));
        QCOMPARE(stored(kept.internal_id)->debug_formats.value(QStringLiteral("gw_long_out")), QStringLiteral("float"));

        // Edited in the store while connected: the edits stay, the last-used fields arrive.
        const OrvoSettings edited = saved(emulator()->unix_record(), QStringLiteral("edited"));
        QVERIFY(m.kelmond_connect(edited));
        use(m);
        OrvoSettings changed = *stored(edited.internal_id);
        changed.name = QStringLiteral("renamed");
        changed.address = QStringLiteral("10.9.8.7");
        changed.port = 4000;
        changed.folder = QStringLiteral("Hall");
        changed.ssh_user = QStringLiteral("admin");
        // Saved while the manager still holds its older copy of the same entry.
        changed.save_settings();
        m.kelmond_disconnect();
        OrvoSettings after = *stored(edited.internal_id);
        // The store's edits to name, address, port, folder and user survive the write-back, while
        // watch_files from the manager arrives.
        QCOMPARE(after.name, QStringLiteral("renamed"));
        QCOMPARE(after.address, QStringLiteral("10.9.8.7"));
        QCOMPARE(after.port, 4000);
        QCOMPARE(after.folder, QStringLiteral("Hall"));
        QCOMPARE(after.ssh_user, QStringLiteral("admin"));
        QCOMPARE(after.watch_files, QStringList{QStringLiteral("a.py")});

        // Deleted while connected (the whole array rewritten without it): it stays deleted.
        const OrvoSettings gone = saved(emulator()->tcp_record(), QStringLiteral("gone"));
        QVERIFY(m.kelmond_connect(gone));
        use(m);
        QList<OrvoSettings> rest = all_orvo_settings();
        rest.erase(std::remove_if(rest.begin(), rest.end(), [&](const OrvoSettings &s) { return s.internal_id == gone.internal_id; }),
                   rest.end());
        const int count = rest.size();
        replace_all_orvo_settings(rest, settings());
        m.kelmond_disconnect();
        // The write-back did not add the deleted entry back, and the number of entries is
        // unchanged.
        QVERIFY(!stored(gone.internal_id));
        QCOMPARE(all_orvo_settings().size(), count);
    }

    // The polling loop over a service that dies and comes back on the same port.
    void polling_reports_status_errors_and_recovery()
    {
        ConnectionManager m(50);
        SignalRecorder signals_(m);
        // Starts the polling thread, which reports Not connected before any connect.
        m.start();
        QCOMPARE(signals_.next_status(), qMakePair(QStringLiteral("Not connected"), StatusKind::not_connected));

        QVERIFY(m.kelmond_connect(emulator()->tcp_record()));
        QVERIFY(signals_.wait_for_status(QStringLiteral("Not running")));
        QCOMPARE(signals_.last_status().second, StatusKind::stopped);
        // Each exit code the service reports, as the status field shows it.
        const struct {
            int code;
            const char *text;
            StatusKind kind;
        } codes[] = {{-1, "Running", StatusKind::running},
                     {-2, "PLC file not found", StatusKind::fault},
                     {-3, "Not running (no status)", StatusKind::stopped},
                     {-9, "Program killed", StatusKind::fault},
                     {2, "Finished with exit code 2", StatusKind::stopped},
                     {-15, "Program terminated", StatusKind::fault}};
        for (const auto &c : codes) {
            emulator()->control(QStringLiteral("set_exitcode"), {c.code});
            QVERIFY2(signals_.wait_for_status(QString::fromLatin1(c.text)), c.text);
            QCOMPARE(signals_.last_status().second, c.kind);
        }

        // Kept so the restarted emulator listens on the port the manager is still pointed at.
        const int port = emulator()->tcp_port();
        emulator()->kill();
        QVERIFY(signals_.wait_for_status(QStringLiteral("Server error")));
        QCOMPARE(signals_.last_status().second, StatusKind::fault);
        // The error text follows the status from the polling thread; it may still be on its way.
        QVERIFY(signals_.wait_for([&] { return !signals_.of(QStringLiteral("connection_error_observed")).isEmpty(); }));
        const auto observed = signals_.of(QStringLiteral("connection_error_observed"));
        // Said as what happened, not in the transport's words.
        QCOMPARE(observed.last().args[0].toString(), QStringLiteral("The controller could not be reached"));

        // Assigned directly because emulator() would only create a new instance when none exists;
        // this one is started on the saved port with exit code 2.
        emulator_ = std::make_unique<Emulator>();
        QVERIFY(emulator()->start({QStringLiteral("--exitcode"), QStringLiteral("2")}, port));
        QVERIFY(signals_.wait_for([&] { return !signals_.of(QStringLiteral("connection_recovered")).isEmpty(); }));
        // The first status after recovery already shows the restarted service's exit code.
        QCOMPARE(signals_.next_status(), qMakePair(QStringLiteral("Finished with exit code 2"), StatusKind::stopped));

        // A status answer of the wrong type counts as a server error, not as a status.
        emulator()->control(QStringLiteral("misbehave"), {QStringLiteral("wrongtypes"), -1});
        QVERIFY(signals_.wait_for_status(QStringLiteral("Server error")));
        emulator()->control(QStringLiteral("misbehave"), {QString(), 0});

        m.kelmond_disconnect();
        QVERIFY(signals_.wait_for_status(QStringLiteral("Not connected")));
        // stop ends the polling loop and wait gives it five seconds to finish.
        m.stop();
        QVERIFY(m.wait(5000));
    }

    void refresh_xml_mode_reads_the_level_again()
    {
        ConnectionManager m(50);
        SignalRecorder signals_(m);
        m.start();
        QVERIFY(m.kelmond_connect(emulator()->tcp_record()));
        emulator()->control(QStringLiteral("set_xmlmodus"), {2});
        // The new level is read again by the manager and shows up later, hence the wait.
        m.refresh_xml_mode();
        QVERIFY(signals_.wait_for([&] { return m.xml_mode() == 2; }));
        m.kelmond_disconnect();
        m.stop();
        QVERIFY(m.wait(5000));
    }

    void get_cli_hands_out_an_own_proxy()
    {
        ConnectionManager m;
        QVERIFY(m.kelmond_connect(emulator()->unix_record()));
        // The proxy is separate from the manager's own connection and answers on its own.
        auto proxy = m.get_cli();
        QCOMPARE(proxy->call(QStringLiteral("xmlmodus")).toInt(), 4);
        m.kelmond_disconnect();
        // Without a connection the proxy points at the default record, which reaches nothing.
        QCOMPARE(m.get_cli()->transport().url(), QStringLiteral("http://127.0.0.1:55123/RPC2"));
    }
};

QTEST_GUILESS_MAIN(TestConnectionManager)
#include "tst_connectionmanager.moc"
