/*
 * Drives the options dialog, its access-list editor and its MQTT dialog against an emulated
 * service, checking both the widgets and the configuration the service ends up storing. Each test
 * gets its emulator and connection manager from EmulatorSession::open in init and hands them to
 * EmulatorSession::close in cleanup. The recorder collects every message box as "title: text", and
 * tests set answer_ to choose how the next question is answered. Modal dialogs are driven by
 * queuing a lambda on a zero-delay timer before exec, so the lambda runs inside the dialog's own
 * event loop and must close it. What was sent is checked through the emulator's control channel:
 * its stored configuration and the list of calls it received.
 */
#include "admin/AclManager.h"
#include "admin/MqttManager.h"
#include "admin/OrvoOption.h"
#include "connection/ConnectionManager.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// The options dialog with its access-list and MQTT dialogs against the emulator.
class TestOptions : public QObject {
    Q_OBJECT

    QTemporaryDir config_dir_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    // Declared before boxes_ and answer_ because those two references are bound to its members,
    // and members are initialised in declaration order.
    BoxRecorder recorder_;
    // Cleared in init. Tests compare its size across a whole test, so each count includes question
    // boxes as well as errors.
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown
    // Reset to Yes in init. A test that sets No must set Yes again before any later question that
    // it expects to be accepted.
    QMessageBox::StandardButton &answer_ = recorder_.answer;

    // findChild searches recursively and returns null when no child has that name. Tests
    // dereference the result directly, so they depend on the object names in the dialogs' forms.
    template <typename T>
    static T *child(QWidget *parent, const char *name)
    {
        return parent->findChild<T *>(QString::fromLatin1(name));
    }

    // The configuration the emulator holds now. After an accepted dialog, this is whatever the
    // dialog's save left there.
    QVariantMap service_config() { return emulator_->control(QStringLiteral("config")).toMap(); }
    // take_calls also empties the emulator's call record. Two calls in a row therefore give 0 the
    // second time, and anything recorded before the last take_calls is not counted.
    int calls_of(const char *method) { return emulator_->take_calls().count(QString::fromLatin1(method)); }

    // Runs the modal dialog; `inside` acts while it is open and must end it.
    static int run(QDialog &dialog, const std::function<void()> &inside)
    {
        // The timer has the dialog as its context and fires once exec's event loop is running. If
        // `inside` neither accepts nor rejects, exec never returns and the test hangs.
        QTimer::singleShot(0, &dialog, inside);
        return dialog.exec();
    }

    // Sets the access level the emulator reports before connecting. The tests use 4 for an
    // editable dialog and 2 for a read-only one.
    bool connect_at(int level)
    {
        emulator_->control(QStringLiteral("set_xmlmodus"), {level});
        // Returns whether the connection was made; every caller checks this with QVERIFY.
        return manager_->kelmond_connect(emulator_->tcp_record());
    }

private slots:
    void initTestCase()
    {
        // Points QSettings' XDG location at the temporary directory before anything reads
        // settings, so settings written during the run stay there.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_dir_.path()));
    }

    void init()
    {
        boxes_.clear();
        answer_ = QMessageBox::Yes;
        // The third argument stays false for every test here.
        QVERIFY(EmulatorSession::open(emulator_, manager_, false));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

    // Neither case opens the dialog, so exec is called without run: it returns Rejected at once
    // instead of blocking.
    void not_connected_or_no_configuration_rejects_silently()
    {
        OrvoOption dialog;
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(connect_at(4));
        // An empty map stands for a service without configuration values.
        emulator_->control(QStringLiteral("set_config_values"), {QVariantMap()});
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // "Silently" means that no box was shown for either refusal.
        QVERIFY(boxes_.isEmpty());
    }

    void ok_without_change_sends_nothing()
    {
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        // Drops the calls made while connecting and building the dialog, so calls_of later counts
        // only what Ok sent.
        emulator_->take_calls();
        const int result = run(dialog, [&] {
            QCOMPARE(child<QLabel>(&dialog, "lbl_server_status")->text(), QStringLiteral("Stopped"));
            QCOMPARE(child<QLabel>(&dialog, "lbl_mqtt_status")->styleSheet(), QStringLiteral("color: red"));
            QVERIFY(!dialog._changesdone());
            // The MQTT dialog's Ok without edits changes nothing either.
            QTimer::singleShot(0, dialog.mqtt_manager(), [&] { dialog.mqtt_manager()->accept(); });
            child<QPushButton>(&dialog, "btn_mqtt")->click();
            QVERIFY(!dialog._changesdone());
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(calls_of("set_config"), 0);
        QVERIFY(boxes_.isEmpty());
    }

    // An old service gets its keys back under the old names and is asked for its status by the
    // old method; keys the dialog does not show go back as read.
    void old_names_round_trip_under_old_names()
    {
        // Makes the emulator answer under the old key names and status method.
        emulator_->control(QStringLiteral("set_old_names"), {true});
        emulator_->control(QStringLiteral("set_running"), {true, false});
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        emulator_->take_calls();
        const int result = run(dialog, [&] {
            // True when the configuration came with the old names, as set up above.
            QVERIFY(dialog.wrong_names());
            QCOMPARE(child<QLabel>(&dialog, "lbl_server_status")->text(), QStringLiteral("Running"));
            child<QCheckBox>(&dialog, "cbx_plcserver")->setChecked(true);
            child<QComboBox>(&dialog, "cbb_reset_driver_action")->setCurrentIndex(0);
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const QStringList calls = emulator_->take_calls();
        // The status must be asked by the old method only; the new one must not appear among the
        // calls.
        QVERIFY(calls.contains(QStringLiteral("plcslaverunning")));
        QVERIFY(!calls.contains(QStringLiteral("plcserverrunning")));
        // Exactly one box appears: the question before applying. No error follows.
        QCOMPARE(boxes_, QStringList{QStringLiteral("Question: Applying settings on Orvo.\n\nACL changes and service "
                                                    "settings are applied immediately.")});
        // The stored map shows the edited keys under their old names only, while untouched keys
        // such as the program and the broker password keep the values they had.
        const QVariantMap stored = service_config();
        QCOMPARE(stored.value(QStringLiteral("plcslave")), QVariant(1));
        QVERIFY(stored.contains(QStringLiteral("plcslaveacl")));
        QVERIFY(!stored.contains(QStringLiteral("plcserver")));
        QVERIFY(!stored.contains(QStringLiteral("plcserveracl")));
        QCOMPARE(stored.value(QStringLiteral("reset_driver_action")), QVariant(0));
        QCOMPARE(stored.value(QStringLiteral("plcprogram")), QVariant(QStringLiteral("program.py")));
        QCOMPARE(stored.value(QStringLiteral("mqttpassword")), QVariant(QStringLiteral("broker-secret")));
    }

    void refused_save_keeps_the_dialog_open_and_sends_again()
    {
        QVERIFY(connect_at(4));
        // The emulator refuses set_config until the empty value at the line below clears it.
        emulator_->control(QStringLiteral("refuse_config"), {QStringLiteral("false")});
        OrvoOption dialog;
        emulator_->take_calls();
        const int result = run(dialog, [&] {
            child<QCheckBox>(&dialog, "cbx_autostart")->setChecked(true);
            dialog.accept();
            // A refused save keeps the dialog open; the two boxes are the question and the error.
            QVERIFY(dialog.isVisible());
            QCOMPARE(boxes_.size(), 2);
            QVERIFY(boxes_.last().startsWith(QStringLiteral("Error: Cannot save settings on Orvo\n")));
            // The edit is still pending after the refusal, so the second accept sends it again.
            // That gives two set_config calls in all.
            QVERIFY(dialog._changesdone());
            emulator_->control(QStringLiteral("refuse_config"), {QString()});
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Three boxes in all: the first question, the error, and the question before the second
        // sending.
        QCOMPARE(boxes_.size(), 3);  // asked again before the second sending
        QCOMPARE(calls_of("set_config"), 2);
        QCOMPARE(service_config().value(QStringLiteral("autostart")), QVariant(1));
    }

    void replace_io_combo_and_xmlrpc_question()
    {
        QVariantMap config = service_config();
        // A path that is none of the preset choices, so the combo opens on index 3 with the text
        // field editable.
        config.insert(QStringLiteral("replace_ios"), QStringLiteral("/home/orvo/my.conf"));
        emulator_->control(QStringLiteral("set_config_values"), {config});
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        run(dialog, [&] {
            auto *combo = child<QComboBox>(&dialog, "cbb_replace_io");
            auto *text = child<QLineEdit>(&dialog, "txt_replace_io");
            QCOMPARE(combo->currentIndex(), 3);
            QVERIFY(text->isEnabled());
            // Index 1 fills in its fixed path and locks the field, and index 0 empties it. Going
            // back to 3 brings back the custom path read from the configuration.
            combo->setCurrentIndex(1);
            QCOMPARE(text->text(), QStringLiteral("/etc/kelmond/replace_ios.conf"));
            QVERIFY(!text->isEnabled());
            combo->setCurrentIndex(0);
            QCOMPARE(text->text(), QString());
            combo->setCurrentIndex(3);
            QCOMPARE(text->text(), QStringLiteral("/home/orvo/my.conf"));
            QVERIFY(text->isEnabled());

            auto *xmlrpc = child<QCheckBox>(&dialog, "cbx_xmlrpc");
            // With No, the question undoes the uncheck and the box stays checked.
            answer_ = QMessageBox::No;
            xmlrpc->setChecked(false);
            QVERIFY(xmlrpc->isChecked());
            answer_ = QMessageBox::Yes;
            xmlrpc->setChecked(false);
            QVERIFY(!xmlrpc->isChecked());
            // Once Yes has been given, checking and unchecking again asks nothing more, so the
            // count stays at two boxes.
            xmlrpc->setChecked(true);
            xmlrpc->setChecked(false);
            QCOMPARE(boxes_.size(), 2);  // no more questions in this opening
            // Reject drops the edits. The stored xmlrpc value below is still 1.
            dialog.reject();
        });
        // Cancel dropped everything; the next opening asks again.
        QCOMPARE(service_config().value(QStringLiteral("xmlrpc")), QVariant(1));
        // The same dialog object is opened again. The question comes back, which makes a third
        // box.
        run(dialog, [&] {
            QVERIFY(child<QCheckBox>(&dialog, "cbx_xmlrpc")->isChecked());
            child<QCheckBox>(&dialog, "cbx_xmlrpc")->setChecked(false);
            QCOMPARE(boxes_.size(), 3);
            dialog.reject();
        });
    }

    void below_level_four_everything_is_read_only()
    {
        QVERIFY(connect_at(2));
        OrvoOption dialog;
        run(dialog, [&] {
            // At level 2, every editing widget is disabled.
            for (const char *name : {"cbx_autostart", "cbx_autoreload", "sbx_autoreloaddelay", "cbb_replace_io",
                                     "txt_replace_io", "cbb_reset_driver_action", "cbx_plcserver", "cbx_mqtt", "cbx_xmlrpc"})
                QVERIFY2(!child<QWidget>(&dialog, name)->isEnabled(), name);
            auto *box = child<QDialogButtonBox>(&dialog, "btn_box");
            // The button box has no Ok button at all, so only Cancel can close the dialog.
            QVERIFY(!box->button(QDialogButtonBox::Ok));
            // The access-list button stays enabled so the list can still be viewed. The editor
            // opens read-only, and so does the MQTT dialog.
            QVERIFY(child<QPushButton>(&dialog, "btn_aclxmlrpc")->isEnabled());

            QTimer::singleShot(0, dialog.acl_manager(), [&] {
                QVERIFY(dialog.acl_manager()->read_only());
                dialog.acl_manager()->reject();
            });
            child<QPushButton>(&dialog, "btn_aclxmlrpc")->click();
            QTimer::singleShot(0, dialog.mqtt_manager(), [&] {
                QVERIFY(dialog.mqtt_manager()->read_only());
                QVERIFY(!child<QDialogButtonBox>(dialog.mqtt_manager(), "btn_box")->button(QDialogButtonBox::Ok));
                dialog.mqtt_manager()->reject();
            });
            child<QPushButton>(&dialog, "btn_mqtt")->click();
            dialog.reject();
        });
    }

    // The access list comes from the configuration, the edit goes back with Ok.
    void access_list_edit_is_sent()
    {
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        run(dialog, [&] {
            // The one editor names the server whose list it shows.
            QTimer::singleShot(0, dialog.acl_manager(), [&] {
                QCOMPARE(dialog.acl_manager()->windowTitle(), QStringLiteral("Access list of the XML-RPC server"));
                dialog.acl_manager()->reject();
            });
            child<QPushButton>(&dialog, "btn_aclxmlrpc")->click();
            QTimer::singleShot(0, dialog.acl_manager(), [&] {
                AclManager *acl = dialog.acl_manager();
                QCOMPARE(acl->windowTitle(), QStringLiteral("Access list of the Kavrin server"));
                // The default configuration has an empty list for this server.
                QCOMPARE(acl->table_acl(), QString());
                // Replaces the editor's list with one entry, as if the user had edited it, using
                // the levels this server allows.
                acl->setup_acl_manager(QStringLiteral("192.168.*.*,1"), OrvoOption::plcserver_levels());
                acl->accept();
            });
            child<QPushButton>(&dialog, "btn_aclplcserver")->click();
            // Accepting the editor with a changed list marks the options dialog as changed, so its
            // Ok sends the new list.
            QVERIFY(dialog._changesdone());
            dialog.accept();
        });
        QCOMPARE(service_config().value(QStringLiteral("plcserveracl")), QVariant(QStringLiteral("192.168.*.*,1")));
    }

    // Removing the entry this program comes in by asks first, naming its address.
    void xmlrpc_list_guard_names_this_programs_address()
    {
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        run(dialog, [&] {
            QTimer::singleShot(0, dialog.acl_manager(), [&] {
                AclManager *acl = dialog.acl_manager();
                auto *table = acl->findChild<QTableWidget *>(QStringLiteral("tb_acls"));
                // Row 0 is the entry this program connects through. Its removal question is
                // answered Yes with the default answer.
                table->selectRow(0);
                child<QPushButton>(acl, "btn_remove")->click();  // answered Yes
                // The guard asks again on accept. With No, the editor stays open, as checked next,
                // and then it is cancelled.
                answer_ = QMessageBox::No;
                acl->accept();
                QVERIFY(acl->isVisible());
                acl->reject();
            });
            child<QPushButton>(&dialog, "btn_aclxmlrpc")->click();
            dialog.reject();
        });
        // Two boxes in all: the removal question and the guard question that names 127.0.0.1.
        QCOMPARE(boxes_.size(), 2);
        QVERIFY2(boxes_.last().contains(QStringLiteral("127.0.0.1, the address this program")), qPrintable(boxes_.last()));
    }

    // Values the widgets cannot show are shown as they are and go back unchanged: Ok without
    // an edit sends nothing, and an edit of one field sends that field only.
    void values_widgets_cannot_show_go_back_unchanged()
    {
        // A configuration whose values lie outside what the widgets normally accept.
        emulator_->control(QStringLiteral("use_config_case"), {QStringLiteral("out_of_range")});
        const QVariantMap before = service_config();
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        emulator_->take_calls();
        int result = run(dialog, [&] {
            // The widgets show those values unchanged: the spin box holds 300, and the combo shows
            // an extra item naming action 5.
            QCOMPARE(child<QSpinBox>(&dialog, "sbx_autoreloaddelay")->value(), 300);
            auto *action = child<QComboBox>(&dialog, "cbb_reset_driver_action");
            QCOMPARE(action->currentText(), QStringLiteral("Unknown action 5"));
            QVERIFY(child<QCheckBox>(&dialog, "cbx_autostart")->isChecked());
            // Showing such values must not count as an edit, so Ok sends nothing.
            QVERIFY(!dialog._changesdone());
            // The MQTT dialog shows its numbers as they are too, and its Ok changes nothing.
            QTimer::singleShot(0, dialog.mqtt_manager(), [&] {
                QCOMPARE(child<QSpinBox>(dialog.mqtt_manager(), "sbx_sendinterval")->value(), 50000);
                QCOMPARE(child<QSpinBox>(dialog.mqtt_manager(), "sbx_port")->value(), 0);
                dialog.mqtt_manager()->accept();
            });
            child<QPushButton>(&dialog, "btn_mqtt")->click();
            QVERIFY(!dialog._changesdone());
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(calls_of("set_config"), 0);
        QVERIFY(boxes_.isEmpty());

        result = run(dialog, [&] {
            child<QCheckBox>(&dialog, "cbx_zeroonerror")->setChecked(true);
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Only the edited key differs from what was read; the other unusual values are stored
        // unchanged.
        QVariantMap expected = before;
        expected.insert(QStringLiteral("zeroonerror"), 1);
        QCOMPARE(service_config(), expected);

        // An edit of a widened field sends the new value.
        run(dialog, [&] {
            child<QSpinBox>(&dialog, "sbx_autoreloaddelay")->setValue(60);
            child<QComboBox>(&dialog, "cbb_reset_driver_action")->setCurrentIndex(1);
            dialog.accept();
        });
        QCOMPARE(service_config().value(QStringLiteral("autoreloaddelay")), QVariant(60));
        QCOMPARE(service_config().value(QStringLiteral("reset_driver_action")), QVariant(1));
        // autostart was not edited, so it keeps 2, a value the check box can only show as checked.
        QCOMPARE(service_config().value(QStringLiteral("autostart")), QVariant(2));
    }

    // Switching TLS on for a service whose configuration lacks that key reaches the service.
    void mqtt_edit_of_a_missing_key_is_sent()
    {
        QVariantMap config = service_config();
        // The key is removed so the MQTT dialog has no value read from the service to compare
        // against.
        config.remove(QStringLiteral("mqtttls_set"));
        emulator_->control(QStringLiteral("set_config_values"), {config});
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        const int result = run(dialog, [&] {
            QTimer::singleShot(0, dialog.mqtt_manager(), [&] {
                child<QCheckBox>(dialog.mqtt_manager(), "cbx_tls_set")->setChecked(true);
                dialog.mqtt_manager()->accept();
            });
            child<QPushButton>(&dialog, "btn_mqtt")->click();
            // Ticking TLS counts as a change even though the service never had the key, and it
            // reaches the service as 1.
            QVERIFY(dialog._changesdone());
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(service_config().value(QStringLiteral("mqtttls_set")), QVariant(1));
    }

    // A configuration with both generations of the Kavrin server's keys gets both back: each
    // as read without an edit, the edited value under both names.
    void both_key_generations_go_back()
    {
        emulator_->control(QStringLiteral("use_config_case"), {QStringLiteral("both_names")});
        const QVariantMap before = service_config();
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        run(dialog, [&] {
            // The configuration carries both the old and new names of the server keys.
            QVERIFY(dialog.wrong_names());
            QVERIFY(child<QCheckBox>(&dialog, "cbx_plcserver")->isChecked());
            child<QCheckBox>(&dialog, "cbx_autostart")->setChecked(true);
            dialog.accept();
        });
        // With only autostart edited, both generations of keys go back as read.
        QVariantMap expected = before;
        expected.insert(QStringLiteral("autostart"), 1);
        QCOMPARE(service_config(), expected);

        run(dialog, [&] {
            child<QCheckBox>(&dialog, "cbx_plcserver")->setChecked(false);
            dialog.accept();
        });
        const QVariantMap stored = service_config();
        // Unchecking the server writes 0 under both names. The two access lists keep their own
        // differing values because neither was edited.
        QCOMPARE(stored.value(QStringLiteral("plcslave")), QVariant(0));
        QCOMPARE(stored.value(QStringLiteral("plcserver")), QVariant(0));
        QCOMPARE(stored.value(QStringLiteral("plcslaveacl")), QVariant(QStringLiteral("10.0.0.*,1")));
        QCOMPARE(stored.value(QStringLiteral("plcserveracl")), QVariant(QStringLiteral("192.168.0.*,0")));
    }

    // What another client saved while the dialog was open stays, unless edited here, and the
    // user learns which keys kept their new values.
    void another_clients_changes_are_kept_and_told()
    {
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        const int result = run(dialog, [&] {
            // Changes made by another client while the dialog is open, as though saved elsewhere.
            QVariantMap other = service_config();
            other.insert(QStringLiteral("autoreload"), 0);
            other.insert(QStringLiteral("autostart"), 1);
            other.insert(QStringLiteral("plcprogram"), QStringLiteral("other.py"));
            emulator_->control(QStringLiteral("set_config_values"), {other});
            // Checking and then unchecking leaves autostart as it was read. It is therefore not an
            // edit, and the other client's 1 survives.
            child<QCheckBox>(&dialog, "cbx_autostart")->setChecked(true);
            child<QCheckBox>(&dialog, "cbx_autostart")->setChecked(false);
            child<QCheckBox>(&dialog, "cbx_zeroonexit")->setChecked(true);
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const QVariantMap stored = service_config();
        QCOMPARE(stored.value(QStringLiteral("zeroonexit")), QVariant(1));
        QCOMPARE(stored.value(QStringLiteral("autoreload")), QVariant(0));
        QCOMPARE(stored.value(QStringLiteral("plcprogram")), QVariant(QStringLiteral("other.py")));
        QCOMPARE(stored.value(QStringLiteral("autostart")), QVariant(1));
        // The question box and then the information box that lists the keys the other client
        // changed.
        QCOMPARE(boxes_.size(), 2);
        QVERIFY2(boxes_.last().startsWith(QStringLiteral("Information: Another client changed")), qPrintable(boxes_.last()));
        for (const char *key : {"autoreload", "autostart", "plcprogram"})
            QVERIFY2(boxes_.last().contains(QLatin1String(key)), key);
        // A key edited in this dialog is not reported as another client's change.
        QVERIFY(!boxes_.last().contains(QStringLiteral("zeroonexit")));
    }

    // A service without MQTT, opened after one with MQTT values: the defaults go out.
    void mqtt_defaults_for_a_service_without_mqtt()
    {
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        run(dialog, [&] {
            // Reads the MQTT values of a service that supports MQTT into this dialog object.
            QCOMPARE(dialog.mqtt_dc().value(QStringLiteral("mqttport")), QVariant(8883));
            dialog.reject();
        });
        manager_->kelmond_disconnect();
        emulator_->control(QStringLiteral("set_mqtt_support"), {false});
        QVERIFY(connect_at(4));
        // The same dialog object is reopened against a service without MQTT. Its MQTT values must
        // not carry over.
        run(dialog, [&] {
            QCOMPARE(child<QLabel>(&dialog, "lbl_mqtt_status")->text(), QStringLiteral("N/A"));
            QVERIFY(child<QPushButton>(&dialog, "btn_mqtt")->isHidden());
            QVERIFY(!child<QCheckBox>(&dialog, "cbx_mqtt")->toolTip().isEmpty());
            // Keys the service lacks are not compared, so the defaults filled in for them do not
            // count as changes.
            QVERIFY(!dialog._changesdone());  // MQTT keys the service lacks are not compared
            child<QCheckBox>(&dialog, "cbx_autostart")->setChecked(true);
            dialog.accept();
        });
        const QVariantMap stored = service_config();
        // The save sends the defaults for the missing MQTT keys, not the values from the earlier
        // service.
        QCOMPARE(stored.value(QStringLiteral("mqttport")), QVariant(1883));
        QCOMPARE(stored.value(QStringLiteral("mqttbasetopic")), QVariant(QStringLiteral("orvo01")));
        QCOMPARE(stored.value(QStringLiteral("mqttpassword")), QVariant(QString()));
        QCOMPARE(stored.value(QStringLiteral("mqttsendinterval")), QVariant(30));
    }

    // Every key of the wrong type: the dialog shows the defaults, sends nothing unasked and
    // the MQTT dialog refuses to open.
    void wrong_type_for_every_key()
    {
        // Keys that should hold text get a list and all other keys get a string, so every key has
        // the wrong type.
        QVariantMap wrong;
        for (const QString &key : service_config().keys())
            wrong.insert(key, key.endsWith(QLatin1String("acl")) || key == QLatin1String("replace_ios") ||
                                      ServiceConfig::is_text_key(key)
                                  ? QVariant(QVariantList{1})
                                  : QVariant(QStringLiteral("garbage")));
        emulator_->control(QStringLiteral("set_config_values"), {wrong});
        QVERIFY(connect_at(4));
        OrvoOption dialog;
        emulator_->take_calls();
        const int result = run(dialog, [&] {
            // The dialog falls back to its defaults: reload on, a delay of 5, and action index 2.
            QVERIFY(child<QCheckBox>(&dialog, "cbx_autoreload")->isChecked());
            QCOMPARE(child<QSpinBox>(&dialog, "sbx_autoreloaddelay")->value(), 5);
            QCOMPARE(child<QComboBox>(&dialog, "cbb_reset_driver_action")->currentIndex(), 2);
            QVERIFY(!dialog._changesdone());
            // The refusal happens before the MQTT dialog is shown. The click returns without
            // entering exec, so no timer is queued for it.
            child<QPushButton>(&dialog, "btn_mqtt")->click();  // refused before showing
            QCOMPARE(boxes_, QStringList{QStringLiteral("Error: Cannot load the MQTT settings dialog. Missing values.")});
            dialog.accept();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Showing the defaults in place of bad values sends nothing unless the user edits.
        QCOMPARE(calls_of("set_config"), 0);
    }

    // The broker password is masked and never reaches the log, not even when loading fails.
    void mqtt_password_masked_and_never_logged()
    {
        // A standalone MQTT dialog working on a local map, with no connection.
        MqttManager mqtt;
        QVariantMap dc = ServiceConfig::mqtt_defaults();
        dc.insert(QStringLiteral("mqttpassword"), QStringLiteral("s3cret-pw"));
        // A port that is not a number makes loading fail, and the failure path must not log the
        // text either.
        dc.insert(QStringLiteral("mqttport"), QStringLiteral("s3cret-pw"));
        mqtt.set_dc(&dc);
        QCOMPARE(child<QLineEdit>(&mqtt, "txt_password")->echoMode(), QLineEdit::Password);
        // Static because the handler lambda captures nothing, which lets it convert to the
        // function pointer QtMessageHandler.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });
        // Turns on debug output from every category so anything the dialog logs reaches the
        // handler.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        // The bad port makes exec return Rejected at once, so no timer is needed to close the
        // dialog.
        const int result = mqtt.exec();
        // The previous handler and filter rules are restored before the checks, so later messages
        // are reported normally.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(result, int(QDialog::Rejected));
        // Something must have been logged; otherwise the search for the password would prove
        // nothing.
        QVERIFY(!logged.isEmpty());
        for (const QString &line : logged)
            QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));

        // Limits of the send interval.
        dc.insert(QStringLiteral("mqttport"), 1883);
        auto *interval = child<QSpinBox>(&mqtt, "sbx_sendinterval");
        QCOMPARE(interval->minimum(), 1);
        QCOMPARE(interval->maximum(), 21600);
        QTimer::singleShot(0, &mqtt, [&] {
            // 99999 is above the spin box's maximum, so the value is clamped to 21600 before
            // accept.
            interval->setValue(99999);
            mqtt.accept();
        });
        QCOMPARE(mqtt.exec(), int(QDialog::Accepted));
        // set_dc took the map by pointer. Accept writes into dc directly, including the clamped
        // interval, and leaves the password as it was.
        QCOMPARE(dc.value(QStringLiteral("mqttsendinterval")), QVariant(21600));
        QCOMPARE(dc.value(QStringLiteral("mqttpassword")), QVariant(QStringLiteral("s3cret-pw")));
    }
};

// The .moc include supplies the meta-object code for the Q_OBJECT class, which is defined in this
// .cpp file.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
