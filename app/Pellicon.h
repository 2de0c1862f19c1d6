// The main window: the connected controller and its PLC status, the PLC buttons, and the
// menus that open every other window.
#pragma once

#include "app/HostKeyQuestion.h"
#include "connection/ConnectionManager.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSize>

#include <memory>
#include <optional>

class AvahiSearch;
class ElidedField;
class DebugControl;
class FleetOverview;
class MqttValueFeed;
class MqttWindow;
class OrvoFiles;
class OrvoInfo;
class OrvoLogfile;
class OrvoOption;
class OrvoPlcList;
class OrvoProgram;
class OssLicenses;
class QAction;
class ElidedField;
class QLineEdit;
class QMenu;

namespace Ui {
class win_pellicon;
}

class Pellicon final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(Pellicon)

public:
    explicit Pellicon(QWidget *parent = nullptr);
    ~Pellicon() override;

    void build_connections_menu();
    // The host-key question of SSH tunnels, answered by the user in this window; it gives up
    // when the window closes.
    HostKeyVerifier host_key_verifier() const { return host_key_question_.verifier(); }
    // Connects with a saved connection: SSH login when needed, then a connect thread under a
    // wait dialog.
    void _kelmond_connect(OrvoSettings record, bool remove_saved_ssh_password = false);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_act_connections_triggered();
    void on_act_search_triggered();
    void on_act_overview_triggered();
    void on_act_mqtt_triggered();
    void on_act_quit_triggered();
    void on_act_lumexa_triggered();
    void on_act_reset_triggered();
    void on_act_simulator_triggered();
    void on_act_program_triggered();
    void on_act_developer_triggered();
    void on_act_disconnect_triggered();
    void on_act_webpage_triggered();
    void on_act_info_triggered();
    void on_act_logs_triggered();
    void on_act_options_triggered();
    void on_btn_plc_start_clicked();
    void on_btn_plc_stop_clicked();
    void on_btn_plc_restart_clicked();
    void on_men_connections_triggered(QAction *action);
    void on_btn_plc_debug_toggled(bool checked);

private:
    // Reactions to the connection manager, connected in the constructor.
    void on_cm_connect_error(const QString &title, const QString &text, ConnectionFail kind, OrvoSettings record);
    void on_cm_connection_disconnected();
    void on_cm_connection_disconnecting();
    void on_cm_connection_established();
    void on_cm_connection_error_observed(const QString &message);
    void on_cm_connection_recovered();
    void on_cm_status_changed(const QString &text, StatusKind kind);

    void set_enabling();
    // Fills the two header fields with their labels: the controller and its address, the
    // simulator's files, or nothing.
    void show_header(const QString &host_label, const QString &host, const QString &connection_label,
                     const QString &connection);
    // Grows the window where the watch panel needs room, gives the room back when it goes.
    void fit_to_contents();
    // The service's version text for messages, "-" when it cannot be read.
    QString service_version_text() const;
    // Connected, and with the access level of options and programs (a warning otherwise).
    bool connected_with_options_level();
    // Connects with a record and an SSH password already given (empty without SSH).
    void start_attempt(const OrvoSettings &record, const QString &ssh_password);
    // Checks the SSH server's host key behind a wait dialog; shows why and returns false when
    // the host is not trusted.
    bool host_key_trusted(const OrvoSettings &record);
    // "PLC stop" on a controller: asks first unless the user said not to for this connection.
    bool confirm_plc_stop();
    // After the editor's Save: the live record follows its entry, the menu is built afresh.
    void after_connections_saved();

    std::unique_ptr<Ui::win_pellicon> ui_;
    ElidedField *host_field_ = nullptr;
    ElidedField *connection_field_ = nullptr;
    // The window's size before the watch panel made it larger.
    std::optional<QSize> size_before_panel_;
    HostKeyQuestion host_key_question_{this};
    // The SSH password of the attempt in flight, for its one retry with service enabling; never
    // stored, and forgotten when the attempt has ended.
    QString attempt_password_;
    // The last problem of the connection in the status bar, which goes when the connection recovers.
    QString observed_error_;
    QMap<QString, QMenu *> dict_men_connections_subfolder;
    QPointer<DebugControl> wid_debugcontrol;
    OrvoPlcList *diag_connections = nullptr;
    AvahiSearch *diag_search = nullptr;
    FleetOverview *win_overview = nullptr;
    MqttWindow *win_mqtt = nullptr;
    MqttValueFeed *mqtt_feed_ = nullptr;  // the MQTT view's trend and watch table
    OrvoInfo *diag_info = nullptr;
    OrvoOption *diag_options = nullptr;
    OrvoLogfile *win_log = nullptr;
    OssLicenses *diag_oss_licenses = nullptr;
    OrvoProgram *diag_program = nullptr;
    QPointer<OrvoFiles> win_files;
};
