// The service's options: how it starts and restarts the PLC program, the process image on
// exit, the replace-IO file, the driver-reset action, and which of its servers run, with their
// access lists and the MQTT settings. Reads the whole configuration when opened; on Ok reads it
// again and writes it back whole with the values the user edited, and only those: a value that
// a widget shows otherwise than the service holds it (out of range, of the wrong type, a flag
// other than 0 or 1) goes back unchanged, and so does a key another client changed meanwhile.
#pragma once

#include "connection/ServiceConfig.h"

#include <QDialog>
#include <QMap>
#include <QVariantMap>

#include <memory>

class AclManager;
class MqttManager;
class QLabel;

namespace Ui {
class diag_options;
}

class OrvoOption final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(OrvoOption)

public:
    explicit OrvoOption(QWidget *parent = nullptr);
    ~OrvoOption() override;

    // Rejected at once, showing nothing, when not connected or without a configuration.
    int exec() override;

    AclManager *acl_manager() const { return acl_manager_; }
    MqttManager *mqtt_manager() const { return mqtt_manager_; }
    // The configuration as read (current key names) and the MQTT dictionary being edited.
    const ServiceConfig &dc() const { return dc_; }
    const QVariantMap &mqtt_dc() const { return mqtt_; }
    bool wrong_names() const { return dc_.old_names(); }

    // Whether the dialog holds edits not yet saved.
    bool _changesdone() const;
    bool _changesdone_mqtt() const;
    // The keys the user edited, with the values to send.
    QVariantMap edits() const;

    // Level texts of the two servers' access lists.
    static QMap<int, QString> plcserver_levels();
    static QMap<int, QString> xmlrpc_levels();

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_cbb_replace_io_currentIndexChanged(int index);
    void on_btn_aclplcserver_clicked();
    void on_btn_mqtt_clicked();
    void on_cbx_xmlrpc_stateChanged(int state);
    void on_btn_aclxmlrpc_clicked();

private:
    void load_widgets();
    void apply_access_level();
    void show_server_status();
    static void show_running(QLabel *label, bool running);
    QString replace_ios_value() const;
    void show_reset_driver_action(int action);
    // The option keys by the widgets' values (flags as 0 or 1, the two access lists).
    QVariantMap form_values() const;
    // Tells the user which keys another client changed; their new values were kept.
    void tell_kept_changes(const QStringList &keys);
    void edit_acl(const QString &title, QString &acl, const QMap<int, QString> &levels, const QString &guarded_address);
    QString client_address() const;

    std::unique_ptr<Ui::diag_options> ui_;
    AclManager *acl_manager_;
    MqttManager *mqtt_manager_;
    ServiceConfig dc_;
    QVariantMap mqtt_;
    // form_values() and the MQTT dictionary right after loading: edits are what differs.
    QVariantMap loaded_form_;
    QVariantMap loaded_mqtt_;
    QString acl_plcserver_;
    QString acl_xmlrpc_;
    bool mrk_xml_ask_ = true;
    bool loading_ = false;
};
