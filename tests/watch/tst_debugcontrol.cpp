#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "support/PlainTextCheck.h"
#include "watch/DebugControl.h"
#include "watch/TrendWindow.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// The watch panel against the emulator's devices over a real socket.
class TestDebugControl : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    BoxRecorder recorder_;
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown

    template <typename T>
    static T *child(QWidget *parent, const QString &name)
    {
        return parent->findChild<T *>(name);
    }

    // How often the service was asked for `method` since the last call of this.
    int calls_of(const char *method) { return emulator_->take_calls().count(QString::fromLatin1(method)); }

    static QCheckBox *box(DebugControl &panel, const char *name) { return child<QCheckBox>(&panel, QString::fromLatin1(name)); }
    static QPushButton *button(DebugControl &panel, const char *name) { return child<QPushButton>(&panel, QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        recorder_.answer = QMessageBox::Ok;
    }

    void init()
    {
        boxes_.clear();
        settings().remove(QStringLiteral("debugcontrol/auto_refresh"));
        QVERIFY(EmulatorSession::open(emulator_, manager_));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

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

    // The find field narrows the rows of every window at once; a pattern that does not compile
    // turns the field red with the reason and narrows nothing; Escape clears the field.
    void the_filter_narrows_every_window()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        auto *field = child<QLineEdit>(&panel, QStringLiteral("le_filter"));
        auto shown = [&panel](int position, const char *name) { return panel.window(position)->row_shown(QString::fromLatin1(name)); };

        field->setText(QStringLiteral("STATUS"));
        QVERIFY(shown(0, "core_status"));
        QVERIFY(shown(33, "ro_status"));
        QVERIFY(!shown(0, "core_led"));
        QVERIFY(!shown(31, "I_1"));
        QVERIFY(!shown(34, "gw_name"));

        field->setText(QStringLiteral("/^[io]_1\\d?$"));
        QVERIFY(shown(31, "I_1"));
        QVERIFY(shown(31, "O_14"));
        QVERIFY(!shown(31, "I_2"));
        QVERIFY(!shown(0, "core_status"));

        field->setText(QStringLiteral("/I_(1"));
        QCOMPARE(field->styleSheet(), QStringLiteral("background-color: #ff9090;"));
        QVERIFY(!field->toolTip().isEmpty());
        for (int position : {0, 31, 32, 33, 34})
            QVERIFY(shown(position, position == 31 ? "I_2" : position == 0 ? "core_led" : position == 32 ? "RTDValue_1"
                                                         : position == 33 ? "RelayOutput" : "gw_relay"));

        field->setText(QStringLiteral("value_2"));
        QVERIFY(field->styleSheet().isEmpty());
        QVERIFY(!shown(32, "InputValue_1"));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.focus_filter();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QVERIFY(shown(32, "InputValue_1"));
    }

    // "Changed only" shows the IOs whose value a pass changed, lit up for a moment, in every
    // window, and hides them again once the change is older than the chosen time.
    void changed_only_shows_recent_changes()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        box(panel, "cbx_changed_only")->setChecked(true);
        QVERIFY(!panel.window(32)->row_shown(QStringLiteral("InputValue_1")));
        QVERIFY(!panel.window(0)->row_shown(QStringLiteral("core_status")));

        emulator_->control(QStringLiteral("set_image"), {20, QByteArray("\x07\x00", 2)});  // InputValue_1
        emulator_->control(QStringLiteral("set_image"), {0, QByteArray("\x03", 1)});       // core_status
        panel.refresh();
        QVERIFY(panel.window(32)->row_shown(QStringLiteral("InputValue_1")));
        QVERIFY(panel.window(0)->row_shown(QStringLiteral("core_status")));
        QVERIFY(!panel.window(32)->row_shown(QStringLiteral("InputValue_2")));
        QVERIFY(!panel.window(0)->row_shown(QStringLiteral("core_led")));
        QVERIFY(panel.window(32)->row_highlighted(QStringLiteral("InputValue_1")));
        QVERIFY(!panel.window(32)->row_highlighted(QStringLiteral("InputValue_2")));
        QTRY_VERIFY_WITH_TIMEOUT(!panel.window(32)->row_highlighted(QStringLiteral("InputValue_1")), 5000);

        child<QSpinBox>(&panel, QStringLiteral("sb_changed_seconds"))->setValue(1);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.window(32)->row_shown(QStringLiteral("InputValue_1")), 5000);
        box(panel, "cbx_changed_only")->setChecked(false);
        QVERIFY(panel.window(32)->row_shown(QStringLiteral("InputValue_2")));
    }

    // A failed load tells whether the service did not answer or answered without a usable
    // description, so that the user is sent to the connection or to the hardware configuration.
    void a_failed_load_names_its_cause_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("failure");
        const auto no_answer = int(DebugControl::LoadFailure::NoAnswer);
        const auto no_description = int(DebugControl::LoadFailure::NoDescription);
        QTest::newRow("service gone") << "kill" << QVariantList() << no_answer;
        QTest::newRow("connection closes") << "misbehave" << QVariantList{"close", -1} << no_answer;
        QTest::newRow("answers that are not XML") << "misbehave" << QVariantList{"nonxml", -1} << no_answer;
        QTest::newRow("fault on starting") << "misbehave" << QVariantList{"fault", 1} << no_description;
        QTest::newRow("description not a pickle") << "set_description_bytes" << QVariantList{"outs", QByteArray("garbage")}
                                                  << no_description;
        QTest::newRow("loaded") << QString() << QVariantList() << int(DebugControl::LoadFailure::None);
    }
    void a_failed_load_names_its_cause()
    {
        QFETCH(QString, trouble);
        QFETCH(QVariantList, args);
        QFETCH(int, failure);
        if (trouble == QStringLiteral("kill"))
            emulator_->kill();
        else if (!trouble.isEmpty())
            emulator_->control(trouble, args);
        DebugControl panel;
        QCOMPARE(panel.reload_devices(), failure == int(DebugControl::LoadFailure::None));
        QCOMPARE(int(panel.load_failure()), failure);
        if (trouble == QStringLiteral("misbehave"))
            emulator_->control(trouble, {QString(), 0});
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

    // Two changed outputs, one refused: one box with one line; the accepted output's mark goes,
    // the refused one keeps its value and mark, and the refusal stays on show until resolved.
    void writes_changed_outputs_and_reports_refusals()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        DebugIos *aio = panel.window(32);
        DebugIos *gateway = panel.window(34);
        emulator_->control(QStringLiteral("refuse_writes"), {QStringList{QStringLiteral("gw_long_out")}, QStringLiteral("locked")});
        auto *accepted = child<QDoubleSpinBox>(aio, QStringLiteral("OutputValue_1"));
        auto *refused = child<QDoubleSpinBox>(gateway, QStringLiteral("gw_long_out"));
        accepted->setValue(1234);
        refused->setValue(-5);
        QCOMPARE(refused->styleSheet(), QStringLiteral("background-color: yellow;"));  // waiting to be written
        panel.write();
        const QString line = QStringLiteral("Error setting value for device 'gateway_1', output 'gw_long_out': locked");
        QCOMPARE(boxes_, QStringList{QStringLiteral("Error: ") + line + QLatin1Char('\n')});
        QCOMPARE(accepted->styleSheet(), QString());
        QCOMPARE(refused->value(), -5.0);
        // Refused is not pending: marked apart, with the reason on the row.
        QVERIFY(gateway->row_refused(QStringLiteral("gw_long_out")));
        QCOMPARE(refused->styleSheet(), QStringLiteral("background-color: #ffb0b0;"));
        QVERIFY(refused->toolTip().contains(QStringLiteral("output 'gw_long_out': locked")));
        QCOMPARE(gateway->lasting_message(), line);
        QCOMPARE(panel.status_text(), line);
        panel.refresh();
        QCOMPARE(refused->value(), -5.0);
        QCOMPARE(gateway->lasting_message(), line);
        // In a narrow window the text is cut in the middle, its end in view, whole in the tool tip.
        gateway->resize(260, gateway->height());
        gateway->show();
        QVERIFY(QTest::qWaitForWindowExposed(gateway));
        auto *lasting = child<QLabel>(gateway, QStringLiteral("lbl_lasting"));
        QVERIFY(lasting->isVisible());
        QVERIFY2(lasting->text().contains(QStringLiteral("…")) && lasting->text().startsWith(QStringLiteral("Err"))
                     && lasting->text().endsWith(QStringLiteral("locked")),
                 qPrintable(lasting->text()));
        QVERIFY(lasting->toolTip().contains(line.toHtmlEscaped()));
        gateway->hide();

        // Reading all discards the local change, and with it the refusal.
        panel.read_all();
        QCOMPARE(accepted->value(), 1234.0);  // the service has the accepted value
        QCOMPARE(refused->value(), 0.0);
        QCOMPARE(panel.status_text(), QString());
        QCOMPARE(gateway->stat_bar()->currentMessage(), QStringLiteral("Values updated"));
        QVERIFY(!gateway->row_refused(QStringLiteral("gw_long_out")));
        QCOMPARE(refused->styleSheet(), QString());
        QCOMPARE(gateway->lasting_message(), QString());
    }

    // An outage: values that two passes could not renew turn grey with their age in the tool
    // tip, the panel says in one sentence since when, and the trend's lines end. The first good
    // pass clears it all.
    void an_outage_marks_values_old_and_ends_the_trend_lines()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QVERIFY(panel.add_to_trend(31, QStringLiteral("I_1")));
        panel.refresh();
        DebugIos *dio = panel.window(31);
        auto *value = child<QCheckBox>(dio, QStringLiteral("I_1"));
        const TrendBuffer &trend = panel.trend_window()->buffer();
        emulator_->control(QStringLiteral("misbehave"), {QStringLiteral("close"), -1});
        panel.refresh();
        QVERIFY(!dio->row_stale(QStringLiteral("I_1")));  // one pass without values is no outage yet
        QCOMPARE(trend.gap_at(trend.sample_count() - 1), TrendBuffer::Gap::NoAnswer);
        panel.refresh();
        QVERIFY(dio->row_stale(QStringLiteral("I_1")));
        QCOMPARE(value->palette().color(QPalette::WindowText), QColor(Qt::gray));
        QVERIFY2(value->toolTip().startsWith(QStringLiteral("Read at ")), qPrintable(value->toolTip()));
        QVERIFY2(panel.status_text().startsWith(QStringLiteral("No answer from the controller for "))
                     && panel.status_text().contains(QStringLiteral("; values shown are from ")),
                 qPrintable(panel.status_text()));
        QCOMPARE(trend.gap_at(trend.sample_count() - 1), TrendBuffer::Gap::NoAnswer);  // one gap per outage

        emulator_->control(QStringLiteral("misbehave"), {QString(), 0});
        panel.refresh();
        QVERIFY(!dio->row_stale(QStringLiteral("I_1")));
        QCOMPARE(value->palette(), dio->palette());
        QCOMPARE(value->toolTip(), QString());
        QCOMPARE(panel.status_text(), QString());
        QCOMPARE(trend.gap_at(trend.sample_count() - 1), TrendBuffer::Gap::None);
    }

    // The service's refusal text shows as plain text in the status line.
    void service_texts_show_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        emulator_->control(QStringLiteral("refuse_writes"), {QStringLiteral("*"), MARKUP});
        child<QDoubleSpinBox>(panel.window(32), QStringLiteral("OutputValue_1"))->setValue(7);
        panel.write();
        QVERIFY(panel.status_text().endsWith(MARKUP));
        const PlainTextCheck::Report report = PlainTextCheck::inspect(panel);
        QCOMPARE(report.places, 1);
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    // With automatic writing a refused value stays, marked and reported, is not sent again by
    // every pass, and goes out as soon as the user changes it.
    void automatic_write_refusals_stay_visible()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        emulator_->control(QStringLiteral("refuse_writes"), {QStringLiteral("*"), QStringLiteral("outputs locked")});
        box(panel, "cbx_refresh")->setChecked(true);
        box(panel, "cbx_write")->setChecked(true);
        DebugIos *aio = panel.window(32);
        auto *output = child<QDoubleSpinBox>(aio, QStringLiteral("OutputValue_1"));
        calls_of("ps_setvalue");
        output->setValue(4321);
        const QString line = QStringLiteral("Error setting value for device 'aio_1', output 'OutputValue_1': outputs locked");
        QTRY_COMPARE_WITH_TIMEOUT(panel.status_text(), line, 10000);
        // Three more passes: still on show, still the user's value, not sent again.
        int writes = 0, passes = 0;
        auto count_passes = [&] {
            const QStringList calls = emulator_->take_calls();
            writes += calls.count(QStringLiteral("ps_setvalue"));
            passes += calls.count(QStringLiteral("ps_values"));
            return passes;
        };
        count_passes();
        passes = 0;
        QTRY_VERIFY_WITH_TIMEOUT(count_passes() >= 3, 10000);
        QCOMPARE(writes, 1);
        QCOMPARE(output->value(), 4321.0);
        QCOMPARE(output->styleSheet(), QStringLiteral("background-color: #ffb0b0;"));
        QCOMPARE(aio->lasting_message(), line);
        QCOMPARE(panel.status_text(), line);
        QVERIFY(boxes_.isEmpty());  // automatic refresh: no box

        emulator_->control(QStringLiteral("refuse_writes"), {QStringList(), QString()});
        output->setValue(4322);
        QTRY_COMPARE_WITH_TIMEOUT(output->styleSheet(), QString(), 10000);
        QCOMPARE(panel.status_text(), QString());
        QCOMPARE(QByteArray(emulator_->control(QStringLiteral("image")).toByteArray().mid(28, 2)), QByteArray("\xe2\x10", 2));
        box(panel, "cbx_refresh")->setChecked(false);
    }

    // An 8-byte text output shows no padding; what the user types is what arrives, padded.
    void typed_text_arrives_as_typed()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        auto *text = child<QLineEdit>(panel.window(34), QStringLiteral("gw_text_out"));
        QCOMPARE(text->text(), QString());
        text->setCursorPosition(4);  // where a click into the field would put it
        QTest::keyClicks(text, QStringLiteral("HELLO"));
        panel.write();
        QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.join(QLatin1Char('\n'))));
        QCOMPARE(emulator_->control(QStringLiteral("image")).toByteArray().mid(60, 8), QByteArray("HELLO\0\0\0", 8));
        QCOMPARE(text->styleSheet(), QString());
        panel.read_all();
        QCOMPARE(text->text(), QStringLiteral("HELLO"));
    }

    // Outputs shown in hexadecimal and float are written as the bytes their texts mean; a text
    // that means no value is not sent and stays marked.
    void formatted_outputs_write_their_bytes()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        DebugIos *aio = panel.window(32);
        DebugIos *gateway = panel.window(34);
        aio->choose(QStringLiteral("OutputValue_1"), MenuChoice::FormatHexadecimal, true);
        gateway->choose(QStringLiteral("gw_long_out"), MenuChoice::FormatFloat, true);  // big-endian
        auto *hex = child<QLineEdit>(aio, QStringLiteral("OutputValue_1"));
        auto *real = child<QLineEdit>(gateway, QStringLiteral("gw_long_out"));
        QCOMPARE(hex->text(), QStringLiteral("0x0000"));
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("0x10"));
        real->selectAll();
        QTest::keyClicks(real, QStringLiteral("-1.5"));
        panel.write();
        QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.join(QLatin1Char('\n'))));
        QByteArray image = emulator_->control(QStringLiteral("image")).toByteArray();
        QCOMPARE(image.mid(28, 2), QByteArray("\x10\x00", 2));
        QCOMPARE(image.mid(68, 4), QByteArray("\xbf\xc0\x00\x00", 4));
        QCOMPARE(hex->text(), QStringLiteral("0x0010"));
        QCOMPARE(hex->styleSheet(), QString());
        QCOMPARE(real->styleSheet(), QString());

        calls_of("ps_setvalue");
        hex->setText(QStringLiteral("0x"));
        panel.write();
        QCOMPARE(calls_of("ps_setvalue"), 0);
        QCOMPARE(hex->styleSheet(), QStringLiteral("background-color: yellow;"));
        QVERIFY(boxes_.isEmpty());
        panel.read_all();
        QCOMPARE(hex->text(), QStringLiteral("0x0010"));
        QCOMPARE(real->text(), QStringLiteral("-1.5"));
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

    // A driver that stays faulted after a reset: one automatic reload, then one error, automatic
    // refresh off (although stored as on), red status bars; the user retries by hand.
    void a_driver_that_stays_faulted_is_reloaded_once()
    {
        settings().setValue(QStringLiteral("debugcontrol/auto_refresh"), true);
        emulator_->control(QStringLiteral("set_values_fault"), {true});
        DebugControl panel;
        calls_of("ps_devices");
        QVERIFY(panel.reload_devices());
        QCOMPARE(calls_of("ps_devices"), 2);
        QCOMPARE(boxes_.size(), 1);
        QVERIFY2(boxes_.first().startsWith(QStringLiteral("Error: The Kavrin driver still reports a reset")), qPrintable(boxes_.first()));
        QVERIFY(!box(panel, "cbx_refresh")->isChecked());
        QCOMPARE(panel.window(0)->stat_bar()->styleSheet(), QStringLiteral("background-color: red;"));
        QVERIFY(panel.status_text().startsWith(QStringLiteral("The Kavrin driver still reports a reset")));

        // By hand, again one reload and one error.
        panel.read_all();
        QCOMPARE(calls_of("ps_devices"), 1);
        QCOMPARE(boxes_.size(), 2);

        // The driver works again: the retry clears the red bars, and automatic refresh can run.
        emulator_->control(QStringLiteral("set_values_fault"), {false});
        panel.read_all();
        QCOMPARE(panel.window(0)->stat_bar()->styleSheet(), QString());
        QCOMPARE(panel.status_text(), QString());
        box(panel, "cbx_refresh")->setChecked(true);

        // The reader meets the lasting fault: one reload, one error, refresh stays off.
        calls_of("ps_devices");
        emulator_->control(QStringLiteral("set_values_fault"), {true});
        QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 3, 10000);
        QCOMPARE(calls_of("ps_devices"), 1);
        QVERIFY(!box(panel, "cbx_refresh")->isChecked());
        QCOMPARE(panel.window(32)->stat_bar()->styleSheet(), QStringLiteral("background-color: red;"));
        emulator_->control(QStringLiteral("set_values_fault"), {false});
    }
};

QTEST_MAIN(TestDebugControl)
#include "tst_debugcontrol.moc"
