#include "app/MessageBoxes.h"
#include "connection/ConnectionManager.h"
#include "support/Emulator.h"
#include "watch/DebugControl.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// The watch panel against the emulator's devices over a real socket.
class TestDebugControl : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    QStringList boxes_;

    template <typename T>
    static T *child(QWidget *parent, const QString &name)
    {
        return parent->findChild<T *>(name);
    }

    static QCheckBox *box(DebugControl &panel, const char *name) { return child<QCheckBox>(&panel, QString::fromLatin1(name)); }
    static QPushButton *button(DebugControl &panel, const char *name) { return child<QPushButton>(&panel, QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        MessageBoxes::set_answerer([this](MessageBoxes::Kind, const QString &title, const QString &text) {
            boxes_ << title + QStringLiteral(": ") + text;
            return QMessageBox::Ok;
        });
    }

    void init()
    {
        boxes_.clear();
        emulator_ = std::make_unique<Emulator>();
        QVERIFY(emulator_->start());
        manager_ = std::make_unique<ConnectionManager>();
        set_cm(manager_.get());
        QVERIFY(manager_->kelmond_connect(emulator_->tcp_record()));
    }

    void cleanup()
    {
        manager_->kelmond_disconnect();
        set_cm(nullptr);
        manager_.reset();
        emulator_.reset();
    }

    void loads_devices_windows_and_buttons()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        for (int position : {0, 31, 32, 33, 34}) {
            QVERIFY(panel.window(position));
            QVERIFY(panel.device_button(position));
        }
        QCOMPARE(panel.device_button(31)->text(), QStringLiteral("31 | dio_1"));
        // The first pass filled the windows from the image.
        const auto [current, last] = panel.window(34)->get_value(QStringLiteral("gw_name"));
        QCOMPARE(current, last);

        // The button shows and hides the window; closing the window unchecks the button.
        panel.device_button(31)->click();
        QVERIFY(panel.window(31)->isVisible());
        panel.window(31)->close();
        QVERIFY(!panel.device_button(31)->isChecked());
    }

    void a_failed_read_turns_the_windows_red()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        emulator_->kill();
        panel.read_all();
        QCOMPARE(panel.error_count(), DebugControl::ERROR_LIMIT);
        QCOMPARE(panel.window(0)->stat_bar()->styleSheet(), QStringLiteral("background-color: red;"));
        QCOMPARE(panel.window(0)->stat_bar()->currentMessage(), QStringLiteral("Error while getting values from Orvo"));
    }

    // With automatic refresh, only the tenth failed read in a row turns the windows red.
    void automatic_refresh_tolerates_nine_failures()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        int count_when_red = -1;
        connect(panel.window(0)->stat_bar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
            if (message == QStringLiteral("Error while getting values from Orvo") && count_when_red < 0)
                count_when_red = panel.error_count();
        });
        emulator_->kill();
        box(panel, "cbx_refresh")->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(count_when_red >= 0, 20000);
        QCOMPARE(count_when_red, DebugControl::ERROR_LIMIT);
        box(panel, "cbx_refresh")->setChecked(false);
    }

    void writes_changed_outputs_and_reports_refusals()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        DebugIos *aio = panel.window(32);
        DebugIos *gateway = panel.window(34);
        child<QDoubleSpinBox>(aio, QStringLiteral("OutputValue_1"))->setValue(1234);
        // Three bytes for an eight-byte output: the service refuses them.
        child<QLineEdit>(gateway, QStringLiteral("gw_text_out"))->setText(QStringLiteral("abc"));
        panel.write();
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_.first().startsWith(QStringLiteral("Error: Error setting value for device 'gateway_1', output 'gw_text_out': ")));
        QCOMPARE(boxes_.first().count(QLatin1Char('\n')), 1);
        QCOMPARE(child<QDoubleSpinBox>(aio, QStringLiteral("OutputValue_1"))->styleSheet(), QString());
        // The service has the accepted value.
        panel.read_all();
        QCOMPARE(child<QDoubleSpinBox>(aio, QStringLiteral("OutputValue_1"))->value(), 1234.0);
    }

    void refresh_keeps_local_changes()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        auto *output = child<QDoubleSpinBox>(panel.window(32), QStringLiteral("OutputValue_2"));
        output->setValue(77);
        panel.refresh();
        QCOMPARE(output->value(), 77.0);
        QCOMPARE(output->styleSheet(), QStringLiteral("background-color: yellow;"));
        panel.read_all();
        QVERIFY(output->value() != 77.0);
        QCOMPARE(output->styleSheet(), QString());
    }

    void automatic_writing_locks_the_buttons()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QVERIFY(!box(panel, "cbx_write")->isEnabled());
        box(panel, "cbx_refresh")->setChecked(true);
        QVERIFY(box(panel, "cbx_write")->isEnabled());
        QVERIFY(!button(panel, "btn_refresh_io")->isEnabled());
        box(panel, "cbx_write")->setChecked(true);
        QVERIFY(!button(panel, "btn_read_io")->isEnabled());
        QVERIFY(!button(panel, "btn_write_o")->isEnabled());
        // The reader's passes write a changed output by themselves.
        child<QDoubleSpinBox>(panel.window(32), QStringLiteral("OutputValue_1"))->setValue(4321);
        QTRY_COMPARE_WITH_TIMEOUT(child<QDoubleSpinBox>(panel.window(32), QStringLiteral("OutputValue_1"))->styleSheet(),
                                  QString(), 10000);
        box(panel, "cbx_refresh")->setChecked(false);
        QVERIFY(!box(panel, "cbx_write")->isChecked());
        QVERIFY(button(panel, "btn_read_io")->isEnabled());
    }

    void without_level_three_no_writing()
    {
        emulator_->control(QStringLiteral("set_xmlmodus"), {1});
        QVERIFY(manager_->kelmond_connect(emulator_->tcp_record()));
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        box(panel, "cbx_refresh")->setChecked(true);
        QVERIFY(!button(panel, "btn_write_o")->isEnabled());
        QVERIFY(!box(panel, "cbx_write")->isEnabled());
    }

    void driver_reset_reloads_the_devices()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        box(panel, "cbx_refresh")->setChecked(true);
        emulator_->take_calls();
        QCOMPARE(manager_->call_remote_function(QStringLiteral("resetkavrin")), QVariant(0));
        QTRY_VERIFY_WITH_TIMEOUT(emulator_->control(QStringLiteral("calls")).toStringList().contains(QStringLiteral("ps_devices")), 10000);
        QTRY_VERIFY(!box(panel, "cbx_refresh")->isChecked());  // stored choice is off
        QVERIFY(panel.window(32));
        QVERIFY(boxes_.isEmpty());
    }
};

QTEST_MAIN(TestDebugControl)
#include "tst_debugcontrol.moc"
