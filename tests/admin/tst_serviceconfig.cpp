/*
 * Exercises ServiceConfig's load and save against an emulated service, and checks what the service
 * ends up holding. Each test gets a fresh emulator and connection: init opens them through
 * EmulatorSession and cleanup closes them. service_config reads the stored configuration straight
 * from the emulator's control channel, so saves are checked by what arrived rather than by
 * ServiceConfig's own view. Settings written during the run go under a temporary directory,
 * because initTestCase points XDG_CONFIG_HOME there first.
 */
#include "connection/ConnectionManager.h"
#include "connection/ServiceConfig.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"

#include <QTemporaryDir>
#include <QtTest>

// The configuration dictionary against the emulator: names, defaults, types, pass-through.
class TestServiceConfig : public QObject {
    Q_OBJECT

    QTemporaryDir config_dir_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;

    // Reads the emulator's copy of the configuration without going through ServiceConfig, so a
    // test can check what save really sent.
    QVariantMap service_config() { return emulator_->control(QStringLiteral("config")).toMap(); }

private slots:
    // Runs once before every test, so the configuration location stays the temporary directory for
    // the whole run.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_dir_.path())); }

    void init()
    {
        // A failure here aborts only the current test; cleanup still closes whatever was opened.
        QVERIFY(EmulatorSession::open(emulator_, manager_));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

    void old_names_round_trip_under_old_names()
    {
        // With old names switched on, the loaded config reports old_names, yet exposes the keys
        // under the new names, and the running check uses the old method name.
        emulator_->control(QStringLiteral("set_old_names"), {true});
        auto config = ServiceConfig::load(*manager_);
        QVERIFY(config);
        QVERIFY(config->old_names());
        QVERIFY(config->contains(QStringLiteral("plcserveracl")));
        QVERIFY(!config->contains(QStringLiteral("plcslave")));
        QCOMPARE(config->plcserver_running_method(), QStringLiteral("plcslaverunning"));

        // Values are set under the new names. The save must translate them back, so the service
        // holds plcslave and plcslaveacl and neither new key.
        config->set(QStringLiteral("plcserver"), 1);
        config->set(QStringLiteral("plcserveracl"), QStringLiteral("10.0.0.*,1"));
        QVERIFY(config->save(*manager_));
        const QVariantMap stored = service_config();
        QCOMPARE(stored.value(QStringLiteral("plcslave")), QVariant(1));
        QCOMPARE(stored.value(QStringLiteral("plcslaveacl")), QVariant(QStringLiteral("10.0.0.*,1")));
        QVERIFY(!stored.contains(QStringLiteral("plcserver")));
        QVERIFY(!stored.contains(QStringLiteral("plcserveracl")));
        // What the dialog does not know comes back as it was.
        QCOMPARE(stored.value(QStringLiteral("plcprogram")), QVariant(QStringLiteral("program.py")));
    }

    void new_names_stay_new()
    {
        auto config = ServiceConfig::load(*manager_);
        QVERIFY(config);
        QVERIFY(!config->old_names());
        QCOMPARE(config->plcserver_running_method(), QStringLiteral("plcserverrunning"));
        // A save with no changes in new-names mode must not bring back the old plcslave key.
        QVERIFY(config->save(*manager_));
        QVERIFY(!service_config().contains(QStringLiteral("plcslave")));
    }

    void refused_or_faulting_save_is_false()
    {
        auto config = ServiceConfig::load(*manager_);
        QVERIFY(config);
        // The emulator refuses the configuration first with the text "false", then with "disk
        // full"; save must report false in both cases.
        emulator_->control(QStringLiteral("refuse_config"), {QStringLiteral("false")});
        QVERIFY(!config->save(*manager_));
        emulator_->control(QStringLiteral("refuse_config"), {QStringLiteral("disk full")});
        QVERIFY(!config->save(*manager_));
    }

    void empty_or_missing_configuration_gives_nothing()
    {
        // An empty configuration and the emulator's "wrongtypes" misbehaviour must each make load
        // return nothing.
        emulator_->control(QStringLiteral("set_config_values"), {QVariantMap()});
        QVERIFY(!ServiceConfig::load(*manager_));
        emulator_->control(QStringLiteral("misbehave"), {QStringLiteral("wrongtypes"), 1});
        QVERIFY(!ServiceConfig::load(*manager_));
    }

    // A service that sends every key with the wrong type: each reads as its default, the
    // values themselves pass through untouched.
    void wrong_type_for_every_key_reads_defaults()
    {
        QVariantMap wrong;
        const QStringList keys = {QStringLiteral("autostart"),       QStringLiteral("autoreload"),
                                  QStringLiteral("autoreloaddelay"), QStringLiteral("reset_driver_action"),
                                  QStringLiteral("replace_ios"),     QStringLiteral("plcserveracl"),
                                  QStringLiteral("mqttport"),        QStringLiteral("mqttbasetopic")};
        // Text keys get a list and every other key gets the string "x", so no key holds a value of
        // its expected type.
        for (const QString &key : keys)
            wrong.insert(key, ServiceConfig::is_text_key(key) ? QVariant(QVariantList{1, 2}) : QVariant(QStringLiteral("x")));
        emulator_->control(QStringLiteral("set_config_values"), {wrong});
        auto config = ServiceConfig::load(*manager_);
        QVERIFY(config);
        for (const QString &key : keys) {
            // The key name is printed if the check fails, so the failing key can be identified.
            QVERIFY2(!config->fits(key), qPrintable(key));
            if (ServiceConfig::is_text_key(key))
                QCOMPARE(config->text(key), ServiceConfig::default_value(key).toString());
            else
                QCOMPARE(config->integer(key), ServiceConfig::default_value(key).toInt());
        }
        // Values that do not fit are sent back unchanged. For example, autostart is still "x",
        // even though integer("autostart") reads its default.
        QCOMPARE(config->to_send(), config->values());
        QCOMPARE(config->values().value(QStringLiteral("autostart")), QVariant(QStringLiteral("x")));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_serviceconfig.moc"
