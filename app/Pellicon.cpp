/*
 * Runs the main window. It creates the program's dialogs and side windows once, follows the
 * connection manager's signals to update the header, the status field and the enabled controls,
 * and turns menu and button actions into remote calls or opened windows. Connecting first
 * disconnects and reads the stored record. When a network tunnel is used, it asks for SSH
 * credentials and checks the host key on a worker thread. The attempt then runs on its own thread
 * behind a modal progress. A failed attempt may retry with the same password or ask again, and
 * closing the window disconnects and stores its geometry.
 */
#include "app/Pellicon.h"

#include "admin/OrvoLogfile.h"
#include "admin/OrvoOption.h"
#include "app/ConnectingKelmond.h"
#include "app/ConnectionsMenu.h"
#include "app/MqttValueFeed.h"
#include "app/OrvoInfo.h"
#include "app/OssLicenses.h"
#include "app/proginit.h"
#include "connection/AccessLevel.h"
#include "connection/HttpUrl.h"
#include "connection/PasswordStore.h"
#include "connection/SSHLocalTunnel.h"
#include "connection/SettingsStore.h"
#include "connections/AvahiSearch.h"
#include "connections/OrvoPlcList.h"
#include "iodata/IoDescriptionRecorder.h"
#include "mqtt/MqttWindow.h"
#include "overview/FleetOverview.h"
#include "simulator/Simulator.h"
#include "transfer/OrvoFiles.h"
#include "transfer/OrvoProgram.h"
#include "watch/DebugControl.h"
#include "widgets/BackgroundWorker.h"
#include "widgets/ElidedField.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"
#include "widgets/ScreenKeeper.h"
#include "widgets/SSHAuth.h"

#include "ui_win_pellicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStatusBar>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lc, "pellicon")

void set_enabled(QObject *object, bool enabled)
{
    // Menus and buttons are widgets and the actions are not, so one list in set_enabling can mix
    // both. Any other object is left as it is.
    if (auto *action = qobject_cast<QAction *>(object))
        action->setEnabled(enabled);
    else if (auto *widget = qobject_cast<QWidget *>(object))
        widget->setEnabled(enabled);
}

// The status field's background for each kind of status.
QString status_colour(StatusKind kind)
{
    // not_connected shares the light-blue fallback with any value outside the switch.
    switch (kind) {
    case StatusKind::running: return QStringLiteral("green");
    case StatusKind::fault: return QStringLiteral("#CC6666");
    case StatusKind::stopped:
    case StatusKind::simulating: return QStringLiteral("#E3DE48");
    case StatusKind::not_connected: break;
    }
    return QStringLiteral("lightblue");
}

}  // namespace

Pellicon::Pellicon(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::win_pellicon>())
{
    ui_->setupUi(this);
    // Every window of the program opens wholly on its screen.
    qApp->installEventFilter(new ScreenKeeper(this));
    host_field_ = new ElidedField(ui_->txt_host);
    connection_field_ = new ElidedField(ui_->txt_connection);
    set_enabling();
    build_connections_menu();
    // The store changes behind the menu (the editor, the write-back at disconnect, a login that
    // saves its user): the menu is built afresh each time it opens.
    connect(ui_->men_connections, &QMenu::aboutToShow, this, &Pellicon::build_connections_menu);

    diag_connections = new OrvoPlcList(this);
    diag_search = new AvahiSearch(this);
    win_overview = new FleetOverview(this);
    win_mqtt = new MqttWindow(this);
    // Every controller connected to leaves its IO description for the MQTT view.
    connect(new IoDescriptionRecorder(cm(), IoDescriptionCache(), this), &IoDescriptionRecorder::recorded, win_mqtt,
            &MqttWindow::load_descriptions);
    // Made after win_mqtt, whose signals and session its constructor connects to.
    mqtt_feed_ = new MqttValueFeed(win_mqtt, this);
    connect(win_overview, &FleetOverview::connect_requested, this, [this](const OrvoSettings &row) {
        // The row is as old as the last time the window was shown: read the record afresh.
        cm().kelmond_disconnect();
        // The record is looked up by the row's loaded index, id and address. If it has been
        // deleted meanwhile, the connection stays closed and nothing more happens.
        if (const std::optional<OrvoSettings> record = find_orvo_settings(row.loaded_index(), row.internal_id, row.address))
            _kelmond_connect(*record);
    });
    diag_info = new OrvoInfo(QString::fromLatin1(proginit::program_version), this);
    diag_options = new OrvoOption(this);
    win_log = new OrvoLogfile(this);
    diag_program = new OrvoProgram(this);
    win_files = new OrvoFiles(this);

    ConnectionManager *manager = &cm();
    connect(ui_->btn_plc_logs, &QPushButton::clicked, ui_->act_logs, &QAction::trigger);
    connect(manager, &ConnectionManager::connect_error, this, &Pellicon::on_cm_connect_error);
    connect(manager, &ConnectionManager::connection_disconnected, this, &Pellicon::on_cm_connection_disconnected);
    connect(manager, &ConnectionManager::connection_disconnecting, this, &Pellicon::on_cm_connection_disconnecting);
    connect(manager, &ConnectionManager::connection_established, this, &Pellicon::on_cm_connection_established);
    connect(manager, &ConnectionManager::connection_error_observed, this, &Pellicon::on_cm_connection_error_observed);
    connect(manager, &ConnectionManager::connection_recovered, this, &Pellicon::on_cm_connection_recovered);
    connect(manager, &ConnectionManager::status_changed, this, &Pellicon::on_cm_status_changed);

    // Flags first: changing them after the restore re-creates the window, which then comes back
    // shifted by its frame under a window manager.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The geometry is saved under the same key in closeEvent. On a first run the value is empty
    // and the window keeps its designed geometry.
    restoreGeometry(settings().value(QStringLiteral("pellicon/geo")).toByteArray());
    // A message cut off at the window's edge can still be read whole.
    connect(statusBar(), &QStatusBar::messageChanged, statusBar(),
            [bar = statusBar()](const QString &message) { bar->setToolTip(PlainText::tool_tip(message)); });

    diag_oss_licenses = new OssLicenses(proginit::open_source_licenses_json(), this);
    // The action is visible only if the licence file existed when the dialog was made.
    ui_->men_help->addAction(diag_oss_licenses->action_start());

    // Called last, once every window and connection above exists.
    proginit::startup_complete();
}

// A QThread must not be destroyed while it runs. Each connect attempt is a child of the window, so
// it is found and waited for here, before the children are deleted.
Pellicon::~Pellicon()
{
    // A connect attempt may still run; it ends within its timeout.
    for (ConnectingKelmond *attempt : findChildren<ConnectingKelmond *>())
        attempt->wait();
}

void Pellicon::set_enabling()
{
    // While simulating, only these three buttons are switched on; every other control keeps the
    // state it had.
    if (cm().simulating()) {
        ui_->btn_plc_stop->setEnabled(true);
        ui_->btn_plc_restart->setEnabled(true);
        ui_->btn_plc_debug->setEnabled(true);
    } else {
        const bool c = cm().connected();
        const int level = cm().xml_mode();
        // These controls follow the connection alone. The ones below also need an access level:
        // for example, the file window and the driver reset need DEVELOPER.
        for (QObject *control : QList<QObject *>{ui_->men_plc, ui_->act_logs, ui_->act_lumexa, ui_->act_disconnect,
                                                 ui_->btn_plc_start, ui_->btn_plc_stop, ui_->btn_plc_restart,
                                                 ui_->btn_plc_logs})
            set_enabled(control, c);
        ui_->act_options->setEnabled(c && level >= AccessLevel::OPTIONS_AND_PROGRAMS);
        ui_->act_program->setEnabled(c && level >= AccessLevel::OPTIONS_AND_PROGRAMS);
        ui_->act_developer->setEnabled(c && level >= AccessLevel::DEVELOPER);
        ui_->act_reset->setEnabled(c && level >= AccessLevel::DEVELOPER);
        ui_->btn_plc_debug->setEnabled(c && level >= AccessLevel::READ_IO_VALUES);
    }
}

void Pellicon::build_connections_menu()
{
    ConnectionsMenu::build(*ui_->men_connections, dict_men_connections_subfolder, all_orvo_settings());
}

// The record is taken by value. The id, user and keyring choice set below are saved from this copy
// before the attempt starts.
void Pellicon::_kelmond_connect(OrvoSettings record, bool remove_saved_ssh_password)
{
    // The connect thread would disconnect too, but only here, on this thread, do the windows of
    // the old connection close and store their positions in its record before it is saved.
    cm().kelmond_disconnect();
    QString password;
    // A record reached through a unix socket uses no SSH login, so no password is asked for and
    // the attempt gets an empty one.
    if (record.ssh_use_tunnel && !record.is_unix_socket()) {
        // The credential-store entry is named by the record's id: records without an id of
        // their own get one first, so that they never share an entry.
        if (record.internal_id.isEmpty() || record.internal_id == QLatin1String(OrvoSettings::LEGACY_ID))
            record.save_settings();
        std::optional<QString> service;
        // If the record still carries the legacy id after saving, the dialog gets no
        // credential-store service.
        if (record.internal_id != QLatin1String(OrvoSettings::LEGACY_ID))
            service = PasswordStore::service_name(record.internal_id);
        SSHAuth auth(record.ssh_user, service, this);
        // The check captures record by reference, and auth is a local of this call, so the check
        // cannot outlive the record.
        auth.set_before_asking([this, &record] { return host_key_trusted(record); });
        // Set after an SSH_AUTH failure: the saved password that just failed is removed before the
        // dialog opens, so the user is asked anew.
        if (remove_saved_ssh_password && record.ssh_saved_password) {
            auth.remove_saved_password();
            record.ssh_saved_password = false;
        }
        if (auth.exec() != QDialog::Accepted) {
            // A cancelled login still saves the record, which keeps the id given above and a
            // cleared keyring flag.
            record.save_settings();
            return;
        }
        // What the dialog ended with is written back before connecting, so a failed attempt still
        // remembers the user.
        record.ssh_saved_password = auth.in_keyring();
        record.ssh_user = auth.username();
        password = auth.password();
        record.save_settings();
    }
    start_attempt(record, password);
}

void Pellicon::start_attempt(const OrvoSettings &record, const QString &ssh_password)
{
    // Kept for on_cm_connect_error, which may retry with it. It is cleared once the connection is
    // made or fails for good.
    attempt_password_ = ssh_password;
    // The progress is sized by record.timeout. It is interrupted by whichever comes first: the
    // established connection or the end of the attempt thread.
    auto waiter = std::make_unique<BackgroundWaiter>(record.timeout, tr("Connecting to Orvo"), this, tr("Connected to Orvo"));
    // Both arrive from other threads; an interruption request may come from any thread.
    connect(&cm(), &ConnectionManager::connection_established, waiter.get(), &QThread::requestInterruption,
            Qt::DirectConnection);
    // The attempt is a child of the window, so the destructor can find it and wait for it; it
    // deletes itself once it has finished.
    auto *attempt = new ConnectingKelmond(record, ssh_password, this);
    connect(attempt, &QThread::finished, waiter.get(), &QThread::requestInterruption, Qt::DirectConnection);
    connect(attempt, &QThread::finished, attempt, &QObject::deleteLater);
    attempt->start();
    waiter->exec_dialog(tr("Connecting"), false);
}

bool Pellicon::host_key_trusted(const OrvoSettings &record)
{
    QString failure;
    // failure is captured by reference. The thread is waited for and deleted before this function
    // returns, so it cannot write to the variable after the variable is gone.
    auto *check = QThread::create([record, &failure] {
        try {
            cm().check_host_key(record);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
    });
    // The check gives up after the tunnel's own start timeout; the progress runs as long.
    using std::chrono::seconds;
    // For example, a record timeout of 5 s and a tunnel start timeout of 20 s give a 20 s
    // progress.
    const int wait_s = std::max<int>(record.timeout, std::chrono::duration_cast<seconds>(SshTunnelOptions{}.start_timeout).count());
    auto waiter = std::make_unique<BackgroundWaiter>(wait_s, tr("Connecting to Orvo"), this);
    connect(check, &QThread::finished, waiter.get(), &QThread::requestInterruption, Qt::DirectConnection);
    check->start();
    waiter->exec_dialog(tr("Connecting"), false);
    // The check may still wait for the user's answer about the host, which this loop shows.
    QEventLoop loop;
    connect(check, &QThread::finished, &loop, &QEventLoop::quit);
    // The progress may end on its own while the check is still running. This loop keeps events
    // flowing until the thread's finished signal.
    if (!check->isFinished())
        loop.exec();
    // Waiting comes before delete because a QThread destroyed while running aborts the program.
    check->wait();
    delete check;
    // An empty failure text means check_host_key returned without throwing.
    if (failure.isEmpty())
        return true;
    MessageBoxes::critical(this, QCoreApplication::translate("ConnectionManager", "Error"),
                           QCoreApplication::translate("ConnectionManager", "Cannot connect to SSH server:\n\n%1").arg(failure));
    return false;
}

// ------------------------------------------------------------------ reactions to the manager

void Pellicon::on_cm_connect_error(const QString &title, const QString &text, ConnectionFail kind, OrvoSettings record)
{
    // This happens at most once per chain of attempts. The retry carries ssh_enable_kelmond set,
    // so a second failure of this kind falls through to the error message.
    if (kind == ConnectionFail::NO_XML_RPC_VIA_TUNNEL && !record.ssh_enable_kelmond) {
        MessageBoxes::information(this, tr("Information"),
                                  tr("Cannot connect to the Kelmond service through the SSH tunnel.\n\n"
                                     "Service activation and reconnection in progress. The settings can be changed "
                                     "at any time via Cockpit."));
        record.ssh_enable_kelmond = true;
        // The user has just given the password of this attempt: the retry uses it again.
        start_attempt(record, std::exchange(attempt_password_, QString()));
        return;
    }
    attempt_password_.clear();
    MessageBoxes::critical(this, title, text);
    // After a failed SSH login, the connect flow runs again with the saved password removed, so
    // the user is asked for a new one.
    if (kind == ConnectionFail::SSH_AUTH)
        _kelmond_connect(record, true);
}

void Pellicon::on_cm_connection_disconnecting()
{
    // Unchecking runs on_btn_plc_debug_toggled(false), which removes the watch panel before the
    // connection goes.
    ui_->btn_plc_debug->setChecked(false);
    // Any open modal dialogs of this connection are rejected, so their exec() calls return.
    if (diag_info->isVisible())
        diag_info->reject();
    if (diag_options->isVisible())
        diag_options->reject();
    if (diag_program->isVisible())
        diag_program->reject();
    // Only hidden here: the disconnect may arrive while the file manager's own upload runs its
    // progress dialog, with the window's code still on the stack. It is replaced at the next
    // connection, when nothing of it can run any more.
    if (win_files)
        win_files->close();
    fit_to_contents();
}

void Pellicon::on_cm_connection_disconnected()
{
    set_enabling();
    // The labels go back to their connection wording with empty fields, also after a simulation.
    show_header(tr("Controller:"), {}, tr("Address:"), {});
}

void Pellicon::on_cm_connection_established()
{
    attempt_password_.clear();
    set_enabling();
    // A simulation shows its two files instead of a controller and an address, and keeps the file
    // manager it has.
    if (cm().simulating()) {
        show_header(tr("Lumexa file:"), cm().simulating_configrsc(), tr("Process image:"), cm().simulating_procimg());
        return;
    }
    const OrvoSettings record = cm().settings();
    const bool tunnel = record.ssh_use_tunnel && !record.is_unix_socket();
    // This gives, for example, "<address> through SSH tunnel (port 22)" for a tunnelled record.
    show_header(tr("Controller:"), record.name, tr("Address:"),
                tunnel ? tr("%1 through SSH tunnel (port %2)").arg(record.address).arg(record.ssh_port) : record.address);
    // The file manager belongs to one connection.
    delete win_files;
    win_files = new OrvoFiles(this);
}

void Pellicon::on_cm_connection_error_observed(const QString &message)
{
    // Remembered so that recovery clears the status bar only while this same message is still
    // shown; a newer message stays.
    observed_error_ = message;
    statusBar()->showMessage(message, 15000);
}

void Pellicon::on_cm_connection_recovered()
{
    if (!observed_error_.isEmpty() && statusBar()->currentMessage() == observed_error_)
        statusBar()->clearMessage();
    observed_error_.clear();
}

void Pellicon::on_cm_status_changed(const QString &text, StatusKind kind)
{
    ui_->txt_status->setText(text);
    ui_->txt_status->setStyleSheet(QStringLiteral("background: %1").arg(status_colour(kind)));
}

// ------------------------------------------------------------------ actions

void Pellicon::on_men_connections_triggered(QAction *action)
{
    // Only entries built by ConnectionsMenu carry an Entry, so the menu's other actions are
    // ignored.
    if (!action->data().canConvert<ConnectionsMenu::Entry>())
        return;
    // Read the record only after the old connection has written its own back: reconnecting the
    // same connection must start from what it just stored.
    cm().kelmond_disconnect();
    if (const std::optional<OrvoSettings> record = ConnectionsMenu::record_of(*action))
        _kelmond_connect(*record);
    else
        statusBar()->showMessage(tr("This connection is no longer saved."), 15000);
}

void Pellicon::on_btn_plc_debug_toggled(bool checked)
{
    if (!checked) {
        // The panel is taken out of the layout and cleaned up at once, but deleted only later,
        // through the event loop.
        if (wid_debugcontrol) {
            ui_->gl->removeWidget(wid_debugcontrol);
            wid_debugcontrol->cleanup();
            wid_debugcontrol->deleteLater();
            wid_debugcontrol = nullptr;
        }
    } else if (!cm().has_xml_func(QStringLiteral("psstart"))) {
        // Without the remote psstart function the button is also disabled, so the question does
        // not come up again. set_enabling sets it anew at the next connection event.
        const QString version = cm().call_remote_function(QStringLiteral("version"), {}, QStringLiteral("-")).toString();
        MessageBoxes::warning(this, tr("Warning"),
                              tr("The watch mode is not supported in version %1 of Kelmond on your Orvo. At least "
                                 "version 0.5.3 is required. The python3-zentrio module may be missing or older than "
                                 "version 2.0.0.").arg(version));
        ui_->btn_plc_debug->setChecked(false);
        ui_->btn_plc_debug->setEnabled(false);
    } else if (cm().xml_mode() < AccessLevel::READ_IO_VALUES && !cm().simulating()) {
        MessageBoxes::critical(this, tr("Error"),
                               tr("Cannot load this function, because your ACL level is too low.\n"
                                  "At least level 1 to read or level 3 to write is required."));
        ui_->btn_plc_debug->setChecked(false);
    } else if (cm().connected() || cm().simulating()) {
        auto *panel = new DebugControl(centralWidget());
        // A panel whose devices do not load never enters the layout; it is cleaned up and deleted
        // right away.
        if (panel->reload_devices()) {
            ui_->gl->addWidget(panel);
            wid_debugcontrol = panel;
        } else {
            const bool no_answer = panel->load_failure() == DebugControl::LoadFailure::NoAnswer;
            panel->cleanup();
            delete panel;
            MessageBoxes::critical(this, tr("Error"),
                                   no_answer ? tr("The Kelmond service on your Orvo did not answer.\n"
                                                  "Check the connection and try again.")
                                             : tr("Cannot load Lumexa configuration.\nCheck hardware configuration in Lumexa."));
            // Unchecking runs this handler again with false. wid_debugcontrol is still null, so
            // only fit_to_contents runs.
            ui_->btn_plc_debug->setChecked(false);
        }
    }
    fit_to_contents();
}

void Pellicon::show_header(const QString &host_label, const QString &host, const QString &connection_label,
                           const QString &connection)
{
    ui_->lbl_host->setText(host_label);
    host_field_->set_text(host);
    ui_->lbl_connection->setText(connection_label);
    connection_field_->set_text(connection);
}

void Pellicon::fit_to_contents()
{
    // The window keeps the size the user gave it. It grows only where the watch panel needs
    // room, and gives that room back when the panel goes.
    if (wid_debugcontrol) {
        // For example, take a 900×500 window whose panel needs 900×720. The size 900×500 is kept
        // and the window grows to 900×720. When the panel goes, the window returns to 500 high but
        // keeps any larger width the user has set.
        if (!size_before_panel_)
            size_before_panel_ = size();
        // The layout is activated first so that sizeHint already counts the new panel.
        centralWidget()->layout()->activate();
        const QSize needed = sizeHint().expandedTo(minimumSizeHint());
        resize(size().expandedTo(needed));
    } else if (size_before_panel_) {
        resize(std::max(width(), size_before_panel_->width()), size_before_panel_->height());
        size_before_panel_.reset();
    }
    // Only a window that is shown is moved onto its screen.
    if (isVisible())
        ScreenKeeper::keep_on_screen(this);
}

void Pellicon::after_connections_saved()
{
    // The live connection's entry may have received an id at that Save; the write-back at
    // disconnect finds the entry by it.
    cm().update_settings([this](OrvoSettings &live) { follow_given_id(live, diag_connections->ids_given()); });
    build_connections_menu();
}

void Pellicon::on_act_connections_triggered()
{
    if (diag_connections->exec() == QDialog::Accepted)
        after_connections_saved();
}

void Pellicon::on_act_overview_triggered()
{
    win_overview->show();
    win_overview->raise();
    win_overview->activateWindow();
}

void Pellicon::on_act_mqtt_triggered()
{
    win_mqtt->show();
    win_mqtt->raise();
    win_mqtt->activateWindow();
}

void Pellicon::on_act_search_triggered()
{
    // connect_settings may be empty even when the dialog is accepted; then only the menu is
    // rebuilt.
    if (diag_search->exec() == QDialog::Accepted && diag_search->connect_settings) {
        const OrvoSettings found = *diag_search->connect_settings;
        // just_save opens the connections editor filled with the found record instead of
        // connecting.
        if (diag_search->just_save) {
            if (diag_connections->exec_with_presets(found) == QDialog::Accepted)
                after_connections_saved();
        } else {
            // The dialog's copy is as old as the dialog: the session's own last-used values are
            // written back first, and the record is read from the store after that.
            cm().kelmond_disconnect();
            if (const std::optional<OrvoSettings> record = find_orvo_settings(found.loaded_index(), found.internal_id, found.address))
                _kelmond_connect(*record);
            else
                statusBar()->showMessage(tr("This connection is no longer saved."), 15000);
        }
    }
    // The menu is rebuilt after every search, accepted or not.
    build_connections_menu();
}

void Pellicon::on_act_quit_triggered()
{
    close();
}

void Pellicon::on_act_lumexa_triggered()
{
    // The address becomes the host of the URL and nothing else.
    const OrvoSettings record = cm().settings();
    const QUrl url = http_url(record.address);
    // An address that yields no URL, or a unix-socket record, opens nothing.
    if (url.isEmpty() || record.is_unix_socket())
        return;
    if (!QDesktopServices::openUrl(url))
        MessageBoxes::warning(this, tr("Lumexa configuration"),
                              tr("No web browser could be opened. Open this address in a browser:\n\n%1")
                                  .arg(url.toString()));
}

void Pellicon::on_act_reset_triggered()
{
    // The connection and level are checked again at call time, not only through the action's
    // enabled state.
    if (!cm().connected() || cm().xml_mode() < AccessLevel::DEVELOPER)
        return;
    if (!MessageBoxes::question(this, tr("Reset Kavrin driver"),
                                tr("Are you sure you want to reset the Kavrin driver?\nThe Lumexa configuration will be reloaded. "
                                   "During that time, the process image will be interrupted and could cause errors on "
                                   "running control programs.")))
        return;
    const QVariant result = cm().call_remote_function(QStringLiteral("resetkavrin"), {}, -1);
    // Only an integer 0 counts as success. The -1 given for a failed call, or any other answer,
    // reports failure.
    if (result.userType() == QMetaType::Int && result.toInt() == 0)
        MessageBoxes::information(this, tr("Success"), tr("Kavrin reset completed successfully."));
    else
        MessageBoxes::critical(this, tr("Error"), tr("Kavrin reset could not be completed."));
}

void Pellicon::on_act_simulator_triggered()
{
    Simulator dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The start ends any live connection or simulation itself; a restart on the same image
    // keeps that file.
    const QString configrsc = settings().value(QStringLiteral("simulator/configrsc")).toString();
    // Both paths are read from the settings after the dialog is accepted, and the same values
    // appear in the messages below.
    const QString procimg = settings().value(QStringLiteral("simulator/procimg")).toString();
    if (cm().kelmond_simulate(configrsc, procimg, dialog.clean_procimg(), dialog.keep_procimg(),
                             Simulator::remove_image_at_end())) {
        MessageBoxes::information(this, tr("Simulator started"),
                                  tr("Simulator is running.\n\nUse the additional Zentrio parameters:\nprocimg=%1\n"
                                     "configrsc=%2\n\nThe main window shows both files in its header.")
                                      .arg(procimg, configrsc));
    } else {
        qCCritical(lc, "Can not start simulator");
        MessageBoxes::critical(this, tr("Cannot start"),
                               tr("Cannot start the simulator. The Lumexa file might be invalid or you do not have "
                                  "write permissions for '%1'.")
                                   .arg(procimg));
    }
}

bool Pellicon::connected_with_options_level()
{
    // Returns false silently when not connected, and warns first when the level is too low.
    if (!cm().connected())
        return false;
    if (cm().xml_mode() < AccessLevel::OPTIONS_AND_PROGRAMS) {
        MessageBoxes::warning(this, tr("Warning"),
                              tr("XML-RPC access mode in the Kelmond configuration is too low to access this dialog."));
        return false;
    }
    return true;
}

void Pellicon::on_act_program_triggered()
{
    if (connected_with_options_level())
        diag_program->exec();
}

void Pellicon::on_act_developer_triggered()
{
    // Nothing happens without a connection or before a connection has made a file manager.
    if (!cm().connected() || !win_files)
        return;
    // A hidden window is shown; an open one is brought forward.
    if (win_files->isHidden()) {
        win_files->show();
    } else {
        win_files->raise();
        win_files->activateWindow();
    }
}

void Pellicon::on_act_disconnect_triggered()
{
    cm().kelmond_disconnect();
}

void Pellicon::on_act_webpage_triggered()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(zentrio_documentation_url)));
}

QString Pellicon::service_version_text() const
{
    return cm().call_remote_function(QStringLiteral("version"), {}, QStringLiteral("-")).toString();
}

void Pellicon::on_act_logs_triggered()
{
    if (!cm().connected())
        return;
    // The log viewer needs the remote load_plclog function. If it is missing, the service's
    // version text is given in the warning.
    if (!cm().has_xml_func(QStringLiteral("load_plclog"))) {
        MessageBoxes::warning(this, tr("Warning"),
                              tr("This version of Log Viewer is not supported in version %1 of Kelmond on your Orvo. "
                                 "At least version 0.4.1 is required.")
                                  .arg(service_version_text()));
        return;
    }
    if (win_log->isHidden())
        win_log->show();
    win_log->raise();
    win_log->activateWindow();
}

void Pellicon::on_act_options_triggered()
{
    if (!connected_with_options_level())
        return;
    // std::array compares element by element, so {0, 5, 9} counts as older and {0, 10, 0} as newer
    // than {0, 6, 0}.
    if (cm().kelmond_version() < std::array<int, 3>{0, 6, 0}) {
        MessageBoxes::critical(this, tr("Error"),
                               tr("The version of Kelmond on your Orvo (%1) is too old. This version of Pellicon "
                                  "requires at least version 0.6.0 of Kelmond. Update your Orvo.")
                                   .arg(service_version_text()));
        return;
    }
    // After the options are accepted, the manager's access mode is read afresh.
    if (diag_options->exec() == QDialog::Accepted)
        cm().refresh_xml_mode();
}

void Pellicon::on_act_info_triggered()
{
    diag_info->exec();
}

void Pellicon::on_btn_plc_start_clicked()
{
    cm().call_remote_function(QStringLiteral("plcstart"));
}

void Pellicon::on_btn_plc_stop_clicked()
{
    // Stopping a simulation ends it through a disconnect; no remote call is made.
    if (cm().simulating()) {
        cm().kelmond_disconnect();
        return;
    }
    if (!confirm_plc_stop())
        return;
    cm().call_remote_function(QStringLiteral("plcstop"));
}

bool Pellicon::confirm_plc_stop()
{
    const OrvoSettings record = cm().settings();
    // A record that has opted out stops without asking.
    if (!record.ask_before_plc_stop)
        return true;
    bool ask_again = true;
    const bool stop = MessageBoxes::question_with_opt_out(
        this, tr("Stop PLC program"),
        tr("Stop the control program on \"%1\"?\nThe machine it controls stops with it.").arg(record.name), ask_again);
    // The opt-out is written to the live settings, which the disconnect writes back; the answer
    // itself still decides this stop.
    if (!ask_again)
        cm().update_settings([](OrvoSettings &live) { live.ask_before_plc_stop = false; });
    return stop;
}

void Pellicon::on_btn_plc_restart_clicked()
{
    if (cm().simulating()) {
        // restart_with_zeros decides both the wording of the question and the kind of reset.
        const bool zero = Simulator::restart_with_zeros();
        if (MessageBoxes::question(this, tr("Reset to Lumexa defaults"),
                                   tr("Do you want to reset your process image to %1 values?\nYou have to stop other "
                                      "Zentrio programs before doing that, because they could reset the outputs.")
                                       .arg(zero ? tr("zero") : tr("Lumexa defaults"))))
            cm().reset_simulator(zero);
        return;
    }
    // Outside a simulation, a restart is a remote stop followed by a start, without the stop
    // confirmation.
    cm().call_remote_function(QStringLiteral("plcstop"));
    cm().call_remote_function(QStringLiteral("plcstart"));
}

void Pellicon::closeEvent(QCloseEvent *event)
{
    // A connect attempt may still be about to ask for a host key: nobody will answer it now.
    host_key_question_.cancel();
    // Disconnecting here lets the connection's windows store their state before the geometry is
    // saved and the window closes.
    cm().kelmond_disconnect();
    settings().setValue(QStringLiteral("pellicon/geo"), saveGeometry());
    event->accept();
}
