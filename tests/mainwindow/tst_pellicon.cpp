#include "app/MessageBoxes.h"
#include "app/Pellicon.h"
#include "support/Emulator.h"
#include "support/SignalRecorder.h"


#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The main window against the emulator, with its message boxes answered by the test.
class TestPellicon : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    QStringList boxes_;  // "title: text" of each box shown
    QMessageBox::StandardButton answer_ = QMessageBox::Yes;

    template <typename T>
    static T *child(QWidget &window, const char *name)
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    // Connects through the window's own path and waits until the window knows.
    void connect_window(Pellicon &window, const OrvoSettings &record)
    {
        SignalRecorder s(*manager_);
        window._kelmond_connect(record);
        QVERIFY(s.wait_for([&] { return s.names().contains(QStringLiteral("connection_established"))
                                        || s.names().contains(QStringLiteral("connect_error")); }));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        Q_INIT_RESOURCE(resources);
        MessageBoxes::set_answerer([this](MessageBoxes::Kind, const QString &title, const QString &text) {
            boxes_ << title + QStringLiteral(": ") + text;
            return answer_;
        });
    }

    void init()
    {
        boxes_.clear();
        answer_ = QMessageBox::Yes;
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
        connect_window(window, emulator_->tcp_record());
        QVERIFY(child<QPushButton>(window, "btn_plc_start")->isEnabled());
        QVERIFY(child<QPushButton>(window, "btn_plc_restart")->isEnabled());
        QVERIFY(child<QAction>(window, "act_disconnect")->isEnabled());
        QCOMPARE(child<QAction>(window, "act_reset")->isEnabled(), level >= 3);
        QCOMPARE(child<QLineEdit>(window, "txt_host")->text(), QStringLiteral("Emulator TCP"));
        QCOMPARE(child<QLineEdit>(window, "txt_connection")->text(), QStringLiteral("127.0.0.1"));

        child<QAction>(window, "act_disconnect")->trigger();
        QVERIFY(!child<QPushButton>(window, "btn_plc_start")->isEnabled());
        QVERIFY(child<QLineEdit>(window, "txt_host")->text().isEmpty());
    }

    void status_field_shows_the_poll()
    {
        Pellicon window;
        connect_window(window, emulator_->unix_record());
        child<QPushButton>(window, "btn_plc_start")->click();
        auto *status = child<QLineEdit>(window, "txt_status");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Running"), 15000);
        QCOMPARE(status->styleSheet(), QStringLiteral("background: green"));
        child<QPushButton>(window, "btn_plc_stop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Program terminated"), 15000);
    }

    void failed_connect_shows_the_error()
    {
        Pellicon window;
        OrvoSettings dead = emulator_->unix_record();
        dead.address = QStringLiteral("/nonexistent/kelmond.sock");
        connect_window(window, dead);
        QTRY_COMPARE(boxes_.size(), 1);
        QVERIFY(boxes_.first().startsWith(QStringLiteral("Error: Cannot connect to Kelmond XML-RPC service.")));
        QVERIFY(!manager_->connected());
    }

    void reset_driver_asks_first()
    {
        Pellicon window;
        connect_window(window, emulator_->tcp_record());
        emulator_->take_calls();
        answer_ = QMessageBox::No;
        child<QAction>(window, "act_reset")->trigger();
        QVERIFY(!emulator_->take_calls().contains(QStringLiteral("resetkavrin")));
        answer_ = QMessageBox::Yes;
        child<QAction>(window, "act_reset")->trigger();
        QVERIFY(emulator_->take_calls().contains(QStringLiteral("resetkavrin")));
        QCOMPARE(boxes_.last(), QStringLiteral("Success: Kavrin reset completed successfully."));
    }

    void closing_disconnects()
    {
        Pellicon window;
        window.show();
        connect_window(window, emulator_->tcp_record());
        QVERIFY(manager_->connected());
        window.close();
        QVERIFY(!manager_->connected());
    }
};

QTEST_MAIN(TestPellicon)
#include "tst_pellicon.moc"
