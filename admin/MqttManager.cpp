/*
 * Loads the values of a shared MQTT dictionary into the dialog's fields and writes back, on Ok,
 * only the fields the user changed. load_fields checks each value's type through a short-lived
 * Loader, fills every field it can, then records field_values() as the baseline loaded_. accept
 * compares the fields with that baseline and inserts only the differing keys into the dictionary.
 * reject reloads the fields from the dictionary, and closeEvent asks before dropping edits. set_dc
 * must be called before exec, or exec shows an error and returns Rejected.
 */
#include "admin/MqttManager.h"

#include "widgets/MessageBoxes.h"

#include "ui_diag_mqtt.h"

#include <QCloseEvent>
#include <QLoggingCategory>

#include <algorithm>

namespace {

// Category of the warnings that Loader::fail writes when a value does not fit.
Q_LOGGING_CATEGORY(lc, "mqttmanager")

const QString BASETOPIC = QStringLiteral("mqttbasetopic");
const QString SENDINTERVAL = QStringLiteral("mqttsendinterval");
const QString SEND_ON_EVENT = QStringLiteral("mqttsend_on_event");
const QString WRITE_OUTPUTS = QStringLiteral("mqttwrite_outputs");
const QString BROKER_ADDRESS = QStringLiteral("mqttbroker_address");
const QString PORT = QStringLiteral("mqttport");
const QString TLS_SET = QStringLiteral("mqtttls_set");
const QString USERNAME = QStringLiteral("mqttusername");
const QString PASSWORD = QStringLiteral("mqttpassword");
const QString CLIENT_ID = QStringLiteral("mqttclient_id");

// Only integer and boolean types pass, so a string such as "5" or a double is refused even where
// toInt could convert it; booleans pass so that a flag sent as true or false still loads.
bool is_integer(const QVariant &value)
{
    const int type = value.userType();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong || type == QMetaType::Bool;
}

// The failure names the key only: the values include the broker password.
class Loader {
public:
    // Holds a reference to the dictionary, so a Loader must not outlive it; load_fields keeps it
    // on the stack for one call.
    explicit Loader(const QVariantMap &dc) : dc_(dc) {}

    bool text(const QString &key, QLineEdit *field)
    {
        const QVariant value = dc_.value(key);
        // A text field accepts only a string value; a number under a text key fails instead of
        // being converted.
        if (value.userType() != QMetaType::QString)
            return fail(key);
        field->setText(value.toString());
        return true;
    }
    // The range runs from `lowest` to `highest`, widened to hold the value.
    bool number(const QString &key, QSpinBox *field, int lowest, int highest)
    {
        const QVariant value = dc_.value(key);
        bool ok = false;
        const int n = value.toInt(&ok);
        // Whether toInt reports failure or truncates, comparing with toLongLong rejects anything
        // outside int, such as 4294967296.
        if (!is_integer(value) || !ok || value.toLongLong() != n)
            return fail(key);
        // The range is set before the value because setValue clamps to the current range; for
        // example, a port of 0 widens 1..65535 to 0..65535 and shows 0.
        field->setRange(std::min(lowest, n), std::max(highest, n));
        field->setValue(n);
        return true;
    }
    bool flag(const QString &key, QCheckBox *field)
    {
        const QVariant value = dc_.value(key);
        if (!is_integer(value))
            return fail(key);
        // Any nonzero integer checks the box, so a flag of 2 shows checked.
        field->setChecked(value.toLongLong() != 0);
        return true;
    }

private:
    static bool fail(const QString &key)
    {
        qCWarning(lc, "MQTT value %s is missing or does not fit its field", qUtf8Printable(key));
        return false;
    }
    const QVariantMap &dc_;
};

// The ranges of the spin boxes for the values they are meant for.
constexpr int SENDINTERVAL_MIN = 1;
constexpr int SENDINTERVAL_MAX = 21600;
constexpr int PORT_MIN = 1;
constexpr int PORT_MAX = 65535;

}  // namespace

MqttManager::MqttManager(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::diag_mqtt>())
{
    ui_->setupUi(this);
    // The wrapped explanations keep the height they need at their width, whatever the font.
    for (QLabel *label : {ui_->lbl_basetopic_description, ui_->lbl_write_outputs})
        label->setMinimumHeight(label->heightForWidth(label->maximumWidth()));
    connect(ui_->btn_box, &QDialogButtonBox::accepted, this, &MqttManager::accept);
    connect(ui_->btn_box, &QDialogButtonBox::rejected, this, &MqttManager::reject);
}

// Defined here, where Ui::diag_mqtt is complete, as the unique_ptr member needs.
MqttManager::~MqttManager() = default;

bool MqttManager::read_only() const
{
    // set_read_only enables or disables all fields together, so this one field stands for all of
    // them.
    return !ui_->txt_basetopic->isEnabled();
}

void MqttManager::set_read_only(bool read_only)
{
    for (QWidget *field : QList<QWidget *>{ui_->txt_basetopic, ui_->sbx_sendinterval, ui_->cbx_send_on_event,
                                           ui_->cbx_write_outputs, ui_->txt_broker_address, ui_->sbx_port,
                                           ui_->cbx_tls_set, ui_->txt_username, ui_->txt_password, ui_->txt_client_id})
        field->setEnabled(!read_only);
    // Without Ok, a read-only dialog cannot reach accept through its buttons.
    ui_->btn_box->setStandardButtons(read_only ? QDialogButtonBox::Cancel
                                               : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

bool MqttManager::load_fields()
{
    // With no dictionary, nothing loads and exec shows the error box.
    if (!dc_)
        return false;
    Loader load(*dc_);
    // Every field is tried, so that the log names each value that is wrong.
    bool ok = load.text(BASETOPIC, ui_->txt_basetopic);
    ok = load.number(SENDINTERVAL, ui_->sbx_sendinterval, SENDINTERVAL_MIN, SENDINTERVAL_MAX) && ok;
    ok = load.flag(SEND_ON_EVENT, ui_->cbx_send_on_event) && ok;
    ok = load.flag(WRITE_OUTPUTS, ui_->cbx_write_outputs) && ok;
    ok = load.text(BROKER_ADDRESS, ui_->txt_broker_address) && ok;
    ok = load.number(PORT, ui_->sbx_port, PORT_MIN, PORT_MAX) && ok;
    ok = load.flag(TLS_SET, ui_->cbx_tls_set) && ok;
    ok = load.text(USERNAME, ui_->txt_username) && ok;
    ok = load.text(PASSWORD, ui_->txt_password) && ok;
    ok = load.text(CLIENT_ID, ui_->txt_client_id) && ok;
    // The baseline comes from the fields, not the dictionary, so accept and changed compare like
    // with like (flags as 0 or 1, numbers as the spin boxes hold them). It is recorded even when a
    // value failed.
    loaded_ = field_values();
    return ok;
}

QVariantMap MqttManager::field_values() const
{
    return {
        {BASETOPIC, ui_->txt_basetopic->text()},
        {SENDINTERVAL, ui_->sbx_sendinterval->value()},
        {SEND_ON_EVENT, ui_->cbx_send_on_event->isChecked() ? 1 : 0},
        {WRITE_OUTPUTS, ui_->cbx_write_outputs->isChecked() ? 1 : 0},
        {BROKER_ADDRESS, ui_->txt_broker_address->text()},
        {PORT, ui_->sbx_port->value()},
        {TLS_SET, ui_->cbx_tls_set->isChecked() ? 1 : 0},
        {USERNAME, ui_->txt_username->text()},
        {PASSWORD, ui_->txt_password->text()},
        {CLIENT_ID, ui_->txt_client_id->text()},
    };
}

int MqttManager::exec()
{
    if (!load_fields()) {
        MessageBoxes::critical(parentWidget(), tr("Error"), tr("Cannot load the MQTT settings dialog. Missing values."));
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

bool MqttManager::changed() const
{
    // With no dictionary, or an empty one, the dialog reports a change, so closing it always asks
    // first.
    if (!dc_ || dc_->isEmpty())
        return true;
    return field_values() != loaded_;
}

void MqttManager::accept()
{
    if (dc_) {
        const QVariantMap values = field_values();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Keys are compared by QVariant equality, and both maps come from field_values, so
            // their types match.
            if (it.value() != loaded_.value(it.key()))
                dc_->insert(it.key(), it.value());
        }
        // Moving the baseline keeps a second Ok from writing the same values again.
        loaded_ = values;
    }
    QDialog::accept();
}

void MqttManager::reject()
{
    // Reloading discards the edits, so the fields show the dictionary again; the result is ignored
    // because a failed value was already logged.
    load_fields();
    QDialog::reject();
}

void MqttManager::closeEvent(QCloseEvent *event)
{
    // The user is asked only when changed() is true; ignoring the event keeps the dialog open.
    if (!MessageBoxes::may_discard_changes(this, changed())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
