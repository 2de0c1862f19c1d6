// The service's options: how it starts and restarts the PLC program, the process image on
// exit, the replace-IO file, the driver-reset action, and which of its servers run, with their
// access lists and the MQTT settings. Reads the whole configuration when opened and writes it
// back whole on Ok.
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
    // `dc` with the dialog's values.
    ServiceConfig edited() const;
    void edit_acl(QString &acl, const QMap<int, QString> &levels, const QString &guarded_address);

    std::unique_ptr<Ui::diag_options> ui_;
    AclManager *acl_manager_;
    MqttManager *mqtt_manager_;
    ServiceConfig dc_;
    QVariantMap mqtt_;
    QString acl_plcserver_;
    QString acl_xmlrpc_;
    QString client_address_;
    bool mrk_xml_ask_ = true;
    bool loading_ = false;
};
