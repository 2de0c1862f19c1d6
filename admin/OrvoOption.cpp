/*
 * Shows and edits the service configuration of the connected controller. exec loads a
 * ServiceConfig into dc_, fills the widgets and records two baselines: the form's values and the
 * MQTT map, which MqttManager edits in place through a pointer. On Ok, edits() collects the keys
 * that differ from the baselines; the configuration is then loaded again, the edits are laid over
 * it so that other clients' changes to unedited keys survive, and the result is saved and those
 * kept keys are reported. Cancel reloads the widgets from dc_, and the rejected signal makes both
 * child dialogs reject too. Access below CHANGE_CONFIGURATION makes the controls read-only and
 * leaves only Cancel.
 */
#include "admin/OrvoOption.h"

#include "admin/AclManager.h"
#include "admin/ClientAddress.h"
#include "admin/MqttManager.h"
#include "connection/AccessLevel.h"
#include "connection/ConnectionManager.h"
#include "widgets/MessageBoxes.h"

#include "ui_diag_options.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

// Keys of the service configuration that the form edits directly.
const QString AUTOSTART = QStringLiteral("autostart");
const QString AUTORELOAD = QStringLiteral("autoreload");
const QString AUTORELOADDELAY = QStringLiteral("autoreloaddelay");
const QString ZEROONEXIT = QStringLiteral("zeroonexit");
const QString ZEROONERROR = QStringLiteral("zeroonerror");
const QString REPLACE_IOS = QStringLiteral("replace_ios");
const QString RESET_DRIVER_ACTION = QStringLiteral("reset_driver_action");
const QString PLCSERVER = QStringLiteral("plcserver");
const QString PLCSERVERACL = QStringLiteral("plcserveracl");
const QString MQTT = QStringLiteral("mqtt");
const QString XMLRPC = QStringLiteral("xmlrpc");
const QString XMLRPCACL = QStringLiteral("xmlrpcacl");

// Values of "replace_ios" for the entries 1 and 2 of the replace-IO combo box.
const QString STATIC_REPLACE_IOS = QStringLiteral("/etc/kelmond/replace_ios.conf");
const QString DYNAMIC_REPLACE_IOS = QStringLiteral("replace_ios.conf");
// Index of the combo box's custom entry, the only one whose path text can be typed.
constexpr int CUSTOM_REPLACE_IOS = 3;

// The range of the restart delay's spin box, for the values it is meant for.
constexpr int DELAY_MIN = 5;
constexpr int DELAY_MAX = 120;
// Entries of the driver-reset combo box, one per action 0 to 2.
constexpr int DRIVER_ACTIONS = 3;

// Check boxes count as 0 or 1, so form values compare with the integers loaded from the
// configuration.
int checked(const QCheckBox *box)
{
    return box->isChecked() ? 1 : 0;
}

bool is_integer(const QVariant &value)
{
    const int type = value.userType();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong || type == QMetaType::Bool;
}

// Integers compare by value whatever their XML-RPC type (a boolean true equals 1).
bool same_value(const QVariant &a, const QVariant &b)
{
    // For example, true and 1 compare equal, while the string "1" and the integer 1 differ because
    // their types differ.
    if (is_integer(a) && is_integer(b))
        return a.toLongLong() == b.toLongLong();
    return a.userType() == b.userType() && a == b;
}

}  // namespace

// mqtt_ starts from the defaults, so MqttManager has a full dictionary even before the first exec.
OrvoOption::OrvoOption(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_options>()), acl_manager_(new AclManager(this)),
      mqtt_manager_(new MqttManager(this)), mqtt_(ServiceConfig::mqtt_defaults())
{
    ui_->setupUi(this);
    // Each known entry's data is its own index, so currentData gives the action number; an unknown
    // action's entry carries its own number.
    for (int action = 0; action < DRIVER_ACTIONS; ++action)
        ui_->cbb_reset_driver_action->setItemData(action, action);
    connect(ui_->btn_box, &QDialogButtonBox::accepted, this, &OrvoOption::accept);
    connect(ui_->btn_box, &QDialogButtonBox::rejected, this, &OrvoOption::reject);
    // On Cancel both child dialogs reject; MqttManager's reject reloads its fields from mqtt_,
    // which load_widgets has just reset.
    connect(this, &QDialog::rejected, acl_manager_, &AclManager::reject);
    connect(this, &QDialog::rejected, mqtt_manager_, &MqttManager::reject);
    // MqttManager writes its accepted edits straight into mqtt_, and _changesdone_mqtt sees them.
    mqtt_manager_->set_dc(&mqtt_);
}

OrvoOption::~OrvoOption() = default;

QMap<int, QString> OrvoOption::plcserver_levels()
{
    // Level numbers and their labels, as the access list editor shows them.
    return {{0, tr("Read-only")}, {1, tr("Read/write")}};
}

QMap<int, QString> OrvoOption::xmlrpc_levels()
{
    return {{0, tr("Start/stop PLC program and read log files")},
            {1, tr("+ Read I/Os in watch mode")},
            {2, tr("+ Read properties and download PLC program")},
            {3, tr("+ Upload PLC program")},
            {4, tr("+ Set properties")}};
}

// ------------------------------------------------------------------ opening

int OrvoOption::exec()
{
    // Without a connection, or when the configuration cannot be loaded, the dialog is not shown.
    if (!cm().connected())
        return QDialog::Rejected;
    std::optional<ServiceConfig> config = ServiceConfig::load(cm());
    if (!config)
        return QDialog::Rejected;
    dc_ = std::move(*config);
    load_widgets();
    // Runs after load_widgets because it reads the replace-IO combo box's index.
    apply_access_level();
    show_server_status();
    return QDialog::exec();
}

void OrvoOption::show_running(QLabel *label, bool running)
{
    label->setText(running ? tr("Running") : tr("Stopped"));
    label->setStyleSheet(running ? QStringLiteral("color: green") : QStringLiteral("color: red"));
}

void OrvoOption::show_server_status()
{
    const QVariant server = cm().call_remote_function(dc_.plcserver_running_method(), {}, false);
    // Any result other than a boolean true, including an invalid one, shows Stopped.
    show_running(ui_->lbl_server_status, server.userType() == QMetaType::Bool && server.toBool());

    const QVariant mqtt = cm().call_remote_function(QStringLiteral("mqttrunning"));
    // An invalid result is taken to mean that the service lacks the MQTT function, so the MQTT
    // button is hidden.
    if (!mqtt.isValid()) {
        ui_->cbx_mqtt->setToolTip(tr("The MQTT service is not available on your Kelmond version."));
        ui_->btn_mqtt->hide();
        ui_->lbl_mqtt_status->setText(tr("N/A"));
        ui_->lbl_mqtt_status->setStyleSheet(QString());
    } else {
        ui_->cbx_mqtt->setToolTip(QString());
        ui_->btn_mqtt->show();
        show_running(ui_->lbl_mqtt_status, mqtt.userType() == QMetaType::Bool && mqtt.toBool());
    }
}

void OrvoOption::load_widgets()
{
    // loading_ keeps the XML-RPC question from appearing while the boxes are set; mrk_xml_ask_
    // lets the question be asked again in each opening.
    loading_ = true;
    mrk_xml_ask_ = true;
    ui_->cbx_autostart->setChecked(dc_.integer(AUTOSTART) != 0);
    ui_->cbx_autoreload->setChecked(dc_.integer(AUTORELOAD) != 0);
    // A delay outside the spin box's range widens it, so the value shows as it is.
    const int delay = dc_.integer(AUTORELOADDELAY);
    ui_->sbx_autoreloaddelay->setRange(std::min(DELAY_MIN, delay), std::max(DELAY_MAX, delay));
    ui_->sbx_autoreloaddelay->setValue(delay);
    ui_->cbx_zeroonexit->setChecked(dc_.integer(ZEROONEXIT) != 0);
    ui_->cbx_zeroonerror->setChecked(dc_.integer(ZEROONERROR) != 0);
    ui_->cbx_plcserver->setChecked(dc_.integer(PLCSERVER) != 0);
    ui_->cbx_mqtt->setChecked(dc_.integer(MQTT) != 0);
    ui_->cbx_xmlrpc->setChecked(dc_.integer(XMLRPC) != 0);

    // Must run before the baseline is taken, so the combo box's data matches the loaded action.
    show_reset_driver_action(dc_.integer(RESET_DRIVER_ACTION));

    acl_plcserver_ = dc_.text(PLCSERVERACL);
    acl_xmlrpc_ = dc_.text(XMLRPCACL);

    const QString replace_ios = dc_.text(REPLACE_IOS);
    // Empty maps to 0, the static path to 1, the dynamic name to 2, and any other text to the
    // custom entry.
    int index = CUSTOM_REPLACE_IOS;
    if (replace_ios.isEmpty())
        index = 0;
    else if (replace_ios == STATIC_REPLACE_IOS)
        index = 1;
    else if (replace_ios == DYNAMIC_REPLACE_IOS)
        index = 2;
    // The slot runs even when the index stays, so the text always follows the configuration.
    {
        const QSignalBlocker block(ui_->cbb_replace_io);
        ui_->cbb_replace_io->setCurrentIndex(index);
    }
    // Called directly because the signals were blocked, so the text field follows the
    // configuration even when the index did not change.
    on_cbb_replace_io_currentIndexChanged(index);

    // Another controller's MQTT values never show here: defaults first, then this service's.
    mqtt_ = ServiceConfig::mqtt_defaults();
    for (const QString &key : ServiceConfig::mqtt_keys()) {
        // Only keys that the configuration holds override the defaults.
        if (dc_.contains(key))
            mqtt_.insert(key, dc_.values().value(key));
    }
    // The baselines that _changesdone and edits() compare with; taken last, after every widget is
    // set.
    loaded_form_ = form_values();
    loaded_mqtt_ = mqtt_;
    loading_ = false;
}

void OrvoOption::show_reset_driver_action(int action)
{
    QComboBox *combo = ui_->cbb_reset_driver_action;
    // Removes the unknown-action entry left by an earlier opening; for example, action 7 once
    // added "Unknown action 7" at index 3, and a later action of 1 removes it again.
    while (combo->count() > DRIVER_ACTIONS)
        combo->removeItem(combo->count() - 1);
    if (action >= 0 && action < DRIVER_ACTIONS) {
        combo->setCurrentIndex(action);
        return;
    }
    // An action this program does not know shows as it is, as an entry of its own.
    combo->addItem(tr("Unknown action %1").arg(action), action);
    combo->setCurrentIndex(DRIVER_ACTIONS);
}

QVariantMap OrvoOption::form_values() const
{
    return {
        {AUTOSTART, checked(ui_->cbx_autostart)},
        {AUTORELOAD, checked(ui_->cbx_autoreload)},
        {AUTORELOADDELAY, ui_->sbx_autoreloaddelay->value()},
        {ZEROONEXIT, checked(ui_->cbx_zeroonexit)},
        {ZEROONERROR, checked(ui_->cbx_zeroonerror)},
        {REPLACE_IOS, replace_ios_value()},
        {RESET_DRIVER_ACTION, ui_->cbb_reset_driver_action->currentData().toInt()},
        {PLCSERVER, checked(ui_->cbx_plcserver)},
        {PLCSERVERACL, acl_plcserver_},
        {MQTT, checked(ui_->cbx_mqtt)},
        {XMLRPC, checked(ui_->cbx_xmlrpc)},
        {XMLRPCACL, acl_xmlrpc_},
    };
}

void OrvoOption::apply_access_level()
{
    // Below CHANGE_CONFIGURATION every control is disabled and only Cancel remains.
    const bool can_change = cm().xml_mode() >= AccessLevel::CHANGE_CONFIGURATION;
    for (QWidget *control : QList<QWidget *>{ui_->cbx_autostart, ui_->cbx_autoreload, ui_->sbx_autoreloaddelay,
                                             ui_->cbx_zeroonexit, ui_->cbx_zeroonerror, ui_->cbb_replace_io,
                                             ui_->cbb_reset_driver_action, ui_->cbx_plcserver, ui_->cbx_mqtt,
                                             ui_->cbx_xmlrpc})
        control->setEnabled(can_change);
    // The path text is editable only for the custom entry.
    ui_->txt_replace_io->setEnabled(can_change && ui_->cbb_replace_io->currentIndex() == CUSTOM_REPLACE_IOS);
    ui_->btn_box->setStandardButtons(can_change ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                : QDialogButtonBox::Cancel);
}

// ------------------------------------------------------------------ editing

void OrvoOption::on_cbb_replace_io_currentIndexChanged(int index)
{
    switch (index) {
    case 0: ui_->txt_replace_io->clear(); break;
    case 1: ui_->txt_replace_io->setText(STATIC_REPLACE_IOS); break;
    case 2: ui_->txt_replace_io->setText(DYNAMIC_REPLACE_IOS); break;
    // Choosing the custom entry shows the configuration's own text, not what was typed or shown
    // before.
    default: ui_->txt_replace_io->setText(dc_.text(REPLACE_IOS)); break;
    }
    const bool can_change = cm().xml_mode() >= AccessLevel::CHANGE_CONFIGURATION;
    // The same rule as apply_access_level, applied again because the index changed.
    ui_->txt_replace_io->setEnabled(index == CUSTOM_REPLACE_IOS && can_change);
}

QString OrvoOption::replace_ios_value() const
{
    // The saved value is whatever the text field shows, so the presets save their exact paths.
    return ui_->txt_replace_io->text();
}

void OrvoOption::on_cbx_xmlrpc_stateChanged(int state)
{
    // Asks only when the box is unchecked by the user, and only until the first yes in this
    // opening.
    if (loading_ || state != Qt::Unchecked || !mrk_xml_ask_)
        return;
    if (MessageBoxes::question(this, tr("Question"),
                               tr("Are you sure you want to deactivate the XML-RPC server? Orvo will no longer be "
                                  "accessible from this program after saving settings."))) {
        mrk_xml_ask_ = false;
        return;
    }
    // Checking it again fires this slot with Checked, which returns at once.
    ui_->cbx_xmlrpc->setChecked(true);
}

void OrvoOption::edit_acl(const QString &title, QString &acl, const QMap<int, QString> &levels,
                          const QString &guarded_address)
{
    acl_manager_->setup_acl_manager(acl, levels);
    // One editor serves both lists: its title says which server's list is open.
    acl_manager_->setWindowTitle(title);
    acl_manager_->set_read_only(cm().xml_mode() < AccessLevel::CHANGE_CONFIGURATION);
    acl_manager_->set_guarded_address(guarded_address);
    // The list changes only when the editor is accepted; Cancel keeps the old text.
    if (acl_manager_->exec() == QDialog::Accepted)
        acl = acl_manager_->get_acl();
}

void OrvoOption::on_btn_aclplcserver_clicked()
{
    // The Kavrin list guards no address, so an empty one is passed.
    edit_acl(tr("Access list of the Kavrin server"), acl_plcserver_, plcserver_levels(), {});
}

void OrvoOption::on_btn_aclxmlrpc_clicked()
{
    // Only the XML-RPC list decides whether this program can still reach the service.
    edit_acl(tr("Access list of the XML-RPC server"), acl_xmlrpc_, xmlrpc_levels(), client_address());
}

QString OrvoOption::client_address() const
{
    return ClientAddress::of(cm().settings(), cm().local_address());
}

void OrvoOption::on_btn_mqtt_clicked()
{
    // Without a connection the MQTT editor does not open.
    if (!cm().connected())
        return;
    mqtt_manager_->set_read_only(cm().xml_mode() < AccessLevel::CHANGE_CONFIGURATION);
    // The result is not needed: accepted edits are already in mqtt_.
    mqtt_manager_->exec();
}

// ------------------------------------------------------------------ changes and saving

bool OrvoOption::_changesdone_mqtt() const
{
    for (const QString &key : ServiceConfig::mqtt_keys()) {
        // same_value keeps a boolean true loaded from the service and a 1 from the editor from
        // counting as a change.
        if (!same_value(mqtt_.value(key), loaded_mqtt_.value(key)))
            return true;
    }
    return false;
}

bool OrvoOption::_changesdone() const
{
    // The form compares by plain equality because both maps come from form_values and share types.
    return form_values() != loaded_form_ || _changesdone_mqtt();
}

QVariantMap OrvoOption::edits() const
{
    QVariantMap edits;
    const QVariantMap form = form_values();
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        if (it.value() != loaded_form_.value(it.key()))
            edits.insert(it.key(), it.value());
    }
    for (const QString &key : ServiceConfig::mqtt_keys()) {
        if (!same_value(mqtt_.value(key), loaded_mqtt_.value(key)))
            edits.insert(key, mqtt_.value(key));
    }
    return edits;
}

void OrvoOption::accept()
{
    if (!_changesdone()) {
        QDialog::accept();
        return;
    }
    if (!MessageBoxes::question(this, tr("Question"),
                                tr("Applying settings on Orvo.\n\nACL changes and service settings are applied "
                                   "immediately.")))
        return;

    // What another client saved since the opening stays, unless it was edited here too.
    const std::optional<ServiceConfig> current = ServiceConfig::load(cm());
    // If the reload fails, the configuration from the opening is the base instead, and no kept
    // keys are reported.
    ServiceConfig sent = current ? *current : dc_;
    const QVariantMap edited = edits();
    QStringList kept;
    if (current) {
        // The union of both key sets; a key that only one of them holds counts as changed.
        QStringList keys = dc_.values().keys() + current->values().keys();
        keys.removeDuplicates();
        for (const QString &key : std::as_const(keys)) {
            const bool changed = dc_.contains(key) != current->contains(key) ||
                                 !same_value(dc_.values().value(key), current->values().value(key));
            // For example, if another client set autostart to 1 while it was not edited here, that
            // value is kept and named; if it was edited here, this dialog's value wins.
            if (changed && !edited.contains(key))
                kept << key;
        }
    }
    for (auto it = edited.cbegin(); it != edited.cend(); ++it)
        sent.set(it.key(), it.value());
    // A service whose configuration lacks the MQTT keys gets them all.
    for (const QString &key : ServiceConfig::mqtt_keys()) {
        if (!sent.contains(key))
            sent.set(key, mqtt_.value(key));
    }

    // On failure the dialog stays open with its edits, and dc_ is unchanged.
    if (!sent.save(cm())) {
        MessageBoxes::critical(this, tr("Error"),
                               tr("Cannot save settings on Orvo\nTry saving the values one more time and check the "
                                  "Kelmond log files if the error occurs again."));
        return;
    }
    // dc_ becomes what was saved; the baselines are not moved, because the next exec loads
    // everything again.
    dc_ = std::move(sent);
    if (!kept.isEmpty())
        tell_kept_changes(kept);
    QDialog::accept();
}

void OrvoOption::tell_kept_changes(const QStringList &keys)
{
    // The keys come from the service and stand after the first line break: a message box
    // reads its text as markup only when the first line looks like markup, and that line is
    // this program's own.
    MessageBoxes::information(this, tr("Information"),
                              tr("Another client changed these settings on Orvo while this dialog was open. Their "
                                 "new values were kept:\n%1")
                                  .arg(keys.join(QStringLiteral(", "))));
}

void OrvoOption::reject()
{
    // Reloading from dc_ discards the edits, and QDialog::reject emits rejected, which also
    // rejects the child dialogs.
    load_widgets();
    QDialog::reject();
}

void OrvoOption::closeEvent(QCloseEvent *event)
{
    // The user is asked only when something was edited; ignoring the event keeps the dialog open.
    if (!MessageBoxes::may_discard_changes(this, _changesdone())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
