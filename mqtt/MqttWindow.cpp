/*
 * Builds the window that connects to an MQTT broker, keeps a list of base topics, shows the tree
 * model of received values and sends values to outputs. The list widget holds both the base topics
 * and, in each item's check state, whether setting that controller's outputs is allowed. Every
 * list change goes through bases_changed() to the session, then to the model, then to the cached
 * IO descriptions, then to the stored settings. Setting an output runs set_output(), then
 * set_question() against the cached description, then a confirmation, then the session. It then
 * waits in pending_set_ until the model reports the sent payload or the deadline passes. The
 * session's status and counter signals drive the labels and whether the Set button is enabled.
 */
#include "mqtt/MqttWindow.h"

#include "connection/ConnectionManager.h"
#include "connection/OrvoSettings.h"
#include "connection/PasswordStore.h"
#include "connection/SettingsStore.h"
#include "iodata/IoDescriptionCache.h"
#include "mqtt/MqttIoFormat.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"
#include "widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The category under which credential-store and description-cache failures are logged.
Q_LOGGING_CATEGORY(lc, "pellicon.mqtt")

const QString PASSWORD_SERVICE = QStringLiteral("pellicon.mqtt");
// Whether setting outputs is allowed, on a base topic's list item.
constexpr int AllowSetRole = Qt::UserRole + 1;

}  // namespace

MqttWindow::MqttWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("win_mqtt"));
    setWindowTitle(tr("MQTT view"));
    // build() comes first, because the wiring and load_settings() below use its widgets.
    build();
    build_choice_actions();
    // The model connects to batch_handed_on before this window does. Qt calls slots in connection
    // order, so the rows are flushed before check_set_reported() looks them up through find().
    model_.follow(&session_);
    connect(&session_, &MqttSession::status_changed, this, &MqttWindow::show_status);
    connect(&session_, &MqttSession::counters_changed, this, &MqttWindow::show_counters);
    connect(&session_, &MqttSession::batch_handed_on, this, &MqttWindow::check_set_reported);
    // Runs last: it fills the list, hands the bases to the session and model, and loads
    // descriptions.
    load_settings();
}

MqttWindow::~MqttWindow()
{
    // Ends the broker connection when the window is destroyed.
    session_.close();
}

void MqttWindow::build()
{
    auto *broker = new QGroupBox(tr("Broker"), this);
    broker->setObjectName(QStringLiteral("gb_broker"));
    auto *form = new QFormLayout(broker);
    txt_broker_address = new QLineEdit(broker);
    txt_broker_address->setObjectName(QStringLiteral("txt_broker_address"));
    sbx_port = new QSpinBox(broker);
    sbx_port->setObjectName(QStringLiteral("sbx_port"));
    // Limits the port to the valid TCP port range.
    sbx_port->setRange(1, 65535);
    sbx_port->setValue(1883);
    auto *address_row = new QHBoxLayout;
    address_row->addWidget(txt_broker_address, 1);
    address_row->addWidget(new QLabel(tr("Port:"), broker));
    address_row->addWidget(sbx_port);
    form->addRow(tr("Address:"), address_row);
    cbx_tls = new QCheckBox(tr("Connect with TLS"), broker);
    cbx_tls->setObjectName(QStringLiteral("cbx_tls"));
    form->addRow(QString(), cbx_tls);
    txt_ca_file = new QLineEdit(broker);
    txt_ca_file->setObjectName(QStringLiteral("txt_ca_file"));
    txt_ca_file->setPlaceholderText(tr("the system's CA certificates"));
    btn_ca_file = new QPushButton(tr("Browse..."), broker);
    btn_ca_file->setObjectName(QStringLiteral("btn_ca_file"));
    auto *ca_row = new QHBoxLayout;
    ca_row->addWidget(txt_ca_file, 1);
    ca_row->addWidget(btn_ca_file);
    form->addRow(tr("CA file:"), ca_row);
    txt_username = new QLineEdit(broker);
    txt_username->setObjectName(QStringLiteral("txt_username"));
    form->addRow(tr("User name:"), txt_username);
    txt_password = new QLineEdit(broker);
    txt_password->setObjectName(QStringLiteral("txt_password"));
    txt_password->setEchoMode(QLineEdit::Password);
    cbx_save_password = new QCheckBox(tr("Save password"), broker);
    cbx_save_password->setObjectName(QStringLiteral("cbx_save_password"));
    auto *password_row = new QHBoxLayout;
    password_row->addWidget(txt_password, 1);
    password_row->addWidget(cbx_save_password);
    form->addRow(tr("Password:"), password_row);
    txt_client_id = new QLineEdit(broker);
    txt_client_id->setObjectName(QStringLiteral("txt_client_id"));
    txt_client_id->setPlaceholderText(tr("chosen by the library"));
    form->addRow(tr("Client id:"), txt_client_id);
    btn_connect = new QPushButton(tr("&Connect"), broker);
    btn_connect->setObjectName(QStringLiteral("btn_connect"));
    btn_disconnect = new QPushButton(tr("&Disconnect"), broker);
    btn_disconnect->setObjectName(QStringLiteral("btn_disconnect"));
    btn_disconnect->setEnabled(false);
    lbl_status = new QLabel(tr("Not connected"), broker);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    // Plain text, so the status text is never interpreted as rich text.
    lbl_status->setTextFormat(Qt::PlainText);
    lbl_status->setWordWrap(true);
    auto *connect_row = new QHBoxLayout;
    connect_row->addWidget(btn_connect);
    connect_row->addWidget(btn_disconnect);
    connect_row->addWidget(lbl_status, 1);
    form->addRow(connect_row);

    auto *controllers = new QGroupBox(tr("Controllers (base topics)"), this);
    controllers->setObjectName(QStringLiteral("gb_controllers"));
    auto *left = new QVBoxLayout(controllers);
    lst_basetopics = new QListWidget(controllers);
    lst_basetopics->setObjectName(QStringLiteral("lst_basetopics"));
    lst_basetopics->setToolTip(tr("Ticked: setting outputs of this controller through the broker is allowed."));
    left->addWidget(lst_basetopics, 1);
    txt_basetopic = new QLineEdit(controllers);
    txt_basetopic->setObjectName(QStringLiteral("txt_basetopic"));
    txt_basetopic->setPlaceholderText(tr("for example orvo0000/data"));
    btn_add_basetopic = new QPushButton(tr("&Add"), controllers);
    btn_add_basetopic->setObjectName(QStringLiteral("btn_add_basetopic"));
    auto *add_row = new QHBoxLayout;
    add_row->addWidget(txt_basetopic, 1);
    add_row->addWidget(btn_add_basetopic);
    left->addLayout(add_row);
    btn_add_connected = new QPushButton(tr("&From connected controller"), controllers);
    btn_add_connected->setObjectName(QStringLiteral("btn_add_connected"));
    btn_remove_basetopic = new QPushButton(tr("&Remove"), controllers);
    btn_remove_basetopic->setObjectName(QStringLiteral("btn_remove_basetopic"));
    auto *list_row = new QHBoxLayout;
    list_row->addWidget(btn_add_connected);
    list_row->addWidget(btn_remove_basetopic);
    left->addLayout(list_row);

    auto *values = new QWidget(this);
    auto *right = new QVBoxLayout(values);
    right->setContentsMargins(0, 0, 0, 0);
    tre_values = new QTreeView(values);
    tre_values->setObjectName(QStringLiteral("tre_values"));
    tre_values->setModel(&model_);
    tre_values->setUniformRowHeights(true);  // thousands of rows stay cheap to lay out
    tre_values->header()->setSectionResizeMode(MqttTreeModel::NameColumn, QHeaderView::Interactive);
    // Column widths are multiples of a digit's width, so they scale with the font.
    const int digit = tre_values->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    tre_values->header()->resizeSection(MqttTreeModel::NameColumn, 22 * digit);
    tre_values->header()->resizeSection(MqttTreeModel::ValueColumn, 14 * digit);
    tre_values->header()->resizeSection(MqttTreeModel::FormattedColumn, 14 * digit);
    tre_values->header()->resizeSection(MqttTreeModel::TimeColumn, 14 * digit);
    tre_values->header()->resizeSection(MqttTreeModel::KindColumn, 11 * digit);
    tre_values->header()->resizeSection(MqttTreeModel::RateColumn, 8 * digit);
    right->addWidget(tre_values, 1);
    lbl_counters = new QLabel(values);
    lbl_counters->setObjectName(QStringLiteral("lbl_counters"));
    lbl_counters->setTextFormat(Qt::PlainText);
    right->addWidget(lbl_counters);
    txt_set_value = new QLineEdit(values);
    txt_set_value->setObjectName(QStringLiteral("txt_set_value"));
    txt_set_value->setPlaceholderText(tr("new value"));
    btn_set_output = new QPushButton(tr("&Set output"), values);
    btn_set_output->setObjectName(QStringLiteral("btn_set_output"));
    // Stays disabled until selection_changed() finds a settable IO while connected.
    btn_set_output->setEnabled(false);
    lbl_set_result = new QLabel(values);
    lbl_set_result->setObjectName(QStringLiteral("lbl_set_result"));
    lbl_set_result->setTextFormat(Qt::PlainText);
    auto *set_row = new QHBoxLayout;
    set_row->addWidget(txt_set_value);
    set_row->addWidget(btn_set_output);
    set_row->addWidget(lbl_set_result, 1);
    right->addLayout(set_row);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(controllers);
    splitter->addWidget(values);
    splitter->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(broker);
    layout->addWidget(splitter, 1);
    resize(980, 700);

    connect(btn_connect, &QPushButton::clicked, this, &MqttWindow::connect_broker);
    connect(btn_disconnect, &QPushButton::clicked, this, [this] {
        session_.close();
        // Marked stale here because the model gets no status change for this disconnect. The label
        // is also set here, because show_status() ignores a disconnect without a failure.
        model_.set_stale();
        btn_connect->setEnabled(true);
        btn_disconnect->setEnabled(false);
        lbl_status->setText(tr("Not connected"));
    });
    connect(btn_ca_file, &QPushButton::clicked, this, &MqttWindow::choose_ca_file);
    connect(btn_add_basetopic, &QPushButton::clicked, this, [this] {
        // The field is cleared only when the base was accepted or was already listed.
        if (add_base(txt_basetopic->text().trimmed()))
            txt_basetopic->clear();
    });
    connect(txt_basetopic, &QLineEdit::returnPressed, btn_add_basetopic, &QPushButton::click);
    connect(btn_add_connected, &QPushButton::clicked, this, &MqttWindow::add_connected_base);
    connect(btn_remove_basetopic, &QPushButton::clicked, this, &MqttWindow::remove_base);
    // itemChanged also fires when a check box is toggled, so the permission is saved and the Set
    // button is re-evaluated.
    connect(lst_basetopics, &QListWidget::itemChanged, this, [this] {
        save_settings();
        selection_changed();
    });
    // Moving the current row can change which IO is selected and whether it may be set.
    connect(tre_values->selectionModel(), &QItemSelectionModel::currentChanged, this, &MqttWindow::selection_changed);
    connect(btn_set_output, &QPushButton::clicked, this, &MqttWindow::set_selected_output);
    connect(txt_set_value, &QLineEdit::returnPressed, btn_set_output, &QPushButton::click);
}

QStringList MqttWindow::bases() const
{
    QStringList result;
    // The list's order is the order of the model's controller rows.
    for (int i = 0; i < lst_basetopics->count(); ++i)
        result << lst_basetopics->item(i)->text();
    return result;
}

bool MqttWindow::set_allowed(const QString &base) const
{
    for (int i = 0; i < lst_basetopics->count(); ++i)
        if (lst_basetopics->item(i)->text() == base)
            return lst_basetopics->item(i)->checkState() == Qt::Checked;
    // An unlisted base is never allowed.
    return false;
}

void MqttWindow::set_allowed(const QString &base, bool allowed)
{
    for (int i = 0; i < lst_basetopics->count(); ++i)
        if (lst_basetopics->item(i)->text() == base)
            lst_basetopics->item(i)->setCheckState(allowed ? Qt::Checked : Qt::Unchecked);
}

bool MqttWindow::add_base(const QString &base)
{
    if (!MqttTopicRules::valid_base(base)) {
        MessageBoxes::warning(this, tr("Warning"),
                              tr("\"%1\" cannot be followed: a base topic needs at least one character, no \"+\" or \"#\", "
                                 "and no empty level (\"//\" or a \"/\" at either end).").arg(base));
        return false;
    }
    // An already listed base counts as added, so the caller clears the field without adding a
    // duplicate.
    if (bases().contains(base))
        return true;
    auto *item = new QListWidgetItem(base, lst_basetopics);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);  // setting outputs is off until the user allows it
    // PlainText::tool_tip is used because a topic may look like markup.
    item->setToolTip(PlainText::tool_tip(base));
    bases_changed();
    return true;
}

void MqttWindow::add_connected_base()
{
    if (!cm().connected()) {
        MessageBoxes::information(this, tr("Information"), tr("Connect to a controller first."));
        return;
    }
    // The base topic is read from the connected controller's configuration.
    const QVariantMap config = cm().call_remote_function(QStringLiteral("get_config"), {}, QVariantMap()).toMap();
    const QString base = config.value(QStringLiteral("mqttbasetopic")).toString();
    if (base.isEmpty()) {
        MessageBoxes::warning(this, tr("Warning"), tr("The connected controller has no MQTT base topic."));
        return;
    }
    // The base is still added when the publisher is off; its values come later.
    if (!config.value(QStringLiteral("mqtt")).toBool())
        MessageBoxes::information(this, tr("Information"), tr("The controller's MQTT publisher is switched off; its values will come once it is switched on."));
    // Its description, kept when Pellicon read it, is found by this base topic from now on.
    const OrvoSettings live = cm().settings();
    // Nothing is remembered while simulating or without an internal id. A failure is only logged,
    // and the base is still added.
    if (!cm().simulating() && !live.internal_id.isEmpty()) {
        QString error;
        if (!IoDescriptionCache().remember_base_topic(live.internal_id, live.name, base, &error))
            qCWarning(lc) << "cannot keep the base topic:" << error;
    }
    // add_base() still checks the topic and warns when it is invalid.
    add_base(base);
}

void MqttWindow::remove_base()
{
    delete lst_basetopics->currentItem();
    // bases_changed() carries the shortened list to the session, the model and the settings.
    bases_changed();
}

void MqttWindow::bases_changed()
{
    // The model takes the session's list, not the widget's, so both follow the same bases.
    // Descriptions come after the model, because set_description() ignores bases the model does
    // not have.
    session_.set_bases(bases());
    model_.set_bases(session_.bases());
    load_descriptions();
    save_settings();
}

void MqttWindow::load_descriptions()
{
    const IoDescriptionCache cache;
    QList<OrvoSettings> records;
    for (const QString &base : session_.bases()) {
        auto found = cache.find_base_topic(base);
        if (!found || !found->has_description()) {
            // A null description makes the model forget any description it had for this base.
            model_.set_description(base, nullptr);
            continue;
        }
        if (records.isEmpty())
            records = read_all_orvo_settings(settings());
        QMap<QString, QString> formats;
        for (const OrvoSettings &record : qAsConst(records))
            if (record.internal_id == found->connection_id)
                formats = record.debug_formats;
        model_.set_description(base, std::make_shared<const CachedDescription>(std::move(*found)), formats);
    }
    // Descriptions decide OutputRole, so the Set button's state may have changed.
    selection_changed();
}

void MqttWindow::choose_ca_file()
{
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Open;
    request.title = tr("CA certificates");
    request.start_path = txt_ca_file->text();
    request.purpose = QStringLiteral("mqtt_ca_file");
    request.filter = tr("Certificates (*.pem *.crt);;All files (*)");
    const QString chosen = FileDialogs::ask(this, request);
    if (!chosen.isEmpty())
        txt_ca_file->setText(chosen);
}

QString MqttWindow::password_user() const
{
    // The password is stored per user, address and port, for example "user@broker:1883", so
    // changing any of them looks up a different entry.
    return QStringLiteral("%1@%2:%3").arg(txt_username->text(), txt_broker_address->text()).arg(sbx_port->value());
}

void MqttWindow::connect_broker()
{
    MqttBrokerSettings settings;
    settings.host = txt_broker_address->text().trimmed().toStdString();
    settings.port = sbx_port->value();
    settings.tls = cbx_tls->isChecked();
    settings.ca_file = txt_ca_file->text().trimmed().toStdString();
    settings.user = txt_username->text().toStdString();
    settings.password = txt_password->text().toStdString();
    settings.client_id = txt_client_id->text().trimmed().toStdString();
    // The address is checked after trimming, so a blank address is refused before anything is
    // stored.
    if (settings.host.empty()) {
        MessageBoxes::warning(this, tr("Warning"), tr("Enter the broker's address."));
        return;
    }
    try {
        // The password is saved only with a user name, and removed when "Save password" is
        // unticked. If it is ticked without a user name, the store is left as it is.
        if (cbx_save_password->isChecked() && !txt_username->text().isEmpty())
            PasswordStore::write(PASSWORD_SERVICE, password_user(), txt_password->text());
        else if (!cbx_save_password->isChecked())
            PasswordStore::remove(PASSWORD_SERVICE, password_user());
    } catch (const PasswordStoreError &e) {
        // A credential-store failure is only logged; the connection is still attempted.
        qCWarning(lc) << "credential store:" << e.what();
    }
    save_settings();
    // Descriptions are reloaded so that ones cached since the window opened are used.
    load_descriptions();
    session_.open(settings);
    // Connect is re-enabled only by a refusal, Disconnect or closing the window.
    btn_connect->setEnabled(false);
    btn_disconnect->setEnabled(true);
}

void MqttWindow::show_status(const MqttClient::Status &status, const QString &text)
{
    // The end of a connection the user (or a refusal) closed: the label already says why.
    if (status.state == MqttClient::State::Disconnected && status.failure == MqttClient::Failure::None)
        return;
    lbl_status->setText(text);
    if (status.state == MqttClient::State::Refused) {
        btn_connect->setEnabled(true);
        btn_disconnect->setEnabled(false);
        // After a refusal the session is closed, and the buttons return to the not-connected
        // state.
        session_.close();
    }
    // Whether the Set button is enabled depends on being connected.
    selection_changed();
}

void MqttWindow::show_counters(quint64 dropped, quint64 ignored)
{
    lbl_counters->setText(tr("Values not shown because newer ones came: %1; messages of no followed IO: %2")
                              .arg(dropped)
                              .arg(ignored));
}

void MqttWindow::selection_changed()
{
    const QModelIndex current = tre_values->currentIndex();
    const QString base = current.data(MqttTreeModel::BaseRole).toString();
    const QString io = current.data(MqttTreeModel::IoRole).toString();
    const bool connected = session_.status().state == MqttClient::State::Connected;
    const QVariant output = current.data(MqttTreeModel::OutputRole);
    // Only a description that names the IO as an input blocks it. If the description is unknown,
    // the controller decides.
    const bool input = output.isValid() && !output.toBool();
    // Setting needs a connection, an IO row, permission for its base and an IO not known to be an
    // input.
    btn_set_output->setEnabled(connected && !io.isEmpty() && set_allowed(base) && !input);
    // The tooltip explains a missing permission first and a known input second, and is empty
    // otherwise.
    btn_set_output->setToolTip(!io.isEmpty() && !set_allowed(base)
                                   ? tr("Setting outputs of this controller is not allowed: tick it in the list of controllers.")
                               : input ? tr("\"%1\" is an input of this controller: only outputs can be set.").arg(io)
                                       : QString());
}

void MqttWindow::set_selected_output()
{
    const QModelIndex current = tre_values->currentIndex();
    // The value is trimmed before it is checked and sent.
    set_output(current.data(MqttTreeModel::BaseRole).toString(), current.data(MqttTreeModel::IoRole).toString(),
               txt_set_value->text().trimmed());
}

bool MqttWindow::set_output(const QString &base, const QString &io, const QString &value)
{
    // Returns quietly for a controller row or a base without permission; the button is normally
    // disabled then.
    if (io.isEmpty() || !set_allowed(base))
        return false;
    if (value.isEmpty()) {
        MessageBoxes::warning(this, tr("Warning"), tr("Enter the new value."));
        return false;
    }
    QString payload, refusal;
    // set_question() fills either the payload to send or the reason for refusing.
    const std::optional<QString> question = set_question(base, io, value, &payload, &refusal);
    if (!question) {
        MessageBoxes::warning(this, tr("Warning"), refusal);
        return false;
    }
    if (!MessageBoxes::question(this, tr("Question"), *question))
        return false;
    QString error;
    if (!session_.set_output(base, io, payload, &error)) {
        MessageBoxes::warning(this, tr("Warning"), error);
        return false;
    }
    // The sent payload is what check_set_reported() expects back. A new set replaces any earlier
    // pending one.
    pending_set_ = PendingSet{base, io, payload, QDateTime::currentMSecsSinceEpoch() + SET_CONFIRM_MS};
    lbl_set_result->setText(tr("Sent; waiting for the controller to report the new value…"));
    // The timer fires one batch interval after the deadline, so the last batch that could carry
    // the value has been flushed before the final check. Between those points, each batch triggers
    // a check as well.
    QTimer::singleShot(SET_CONFIRM_MS + MqttSession::BATCH_MS, this, &MqttWindow::check_set_reported);
    return true;
}

std::optional<QString> MqttWindow::set_question(const QString &base, const QString &io, const QString &typed, QString *payload,
                                                QString *refusal) const
{
    bool output = false;
    const IoEntry *entry = model_.entry(base, io, &output);
    if (!entry) {
        // Sent as typed: the controller judges it.
        *payload = typed;
        return tr("Set the IO \"%1\" of the controller \"%2\" to \"%3\"?\n\n"
                  "The IO description of this controller is not known here (Pellicon has not been connected to it), so "
                  "whether \"%1\" is an output cannot be checked. The controller sets it only if it is an output, and "
                  "only when it allows MQTT to set outputs.")
            .arg(io, base, typed);
    }
    if (!output) {
        *refusal = tr("\"%1\" is an input of this controller: only outputs can be set.").arg(io);
        return std::nullopt;
    }
    // The typed value is read in the format the IO windows use for this IO.
    const std::optional<QString> converted = MqttIoFormat::set_payload(*entry, model_.format_key(base, io), typed);
    if (!converted) {
        *refusal = tr("\"%1\" is no value of the output \"%2\". Enter it as the IO windows show it, or as a decimal number.")
                       .arg(typed, io);
        return std::nullopt;
    }
    *payload = *converted;
    return tr("Set the output \"%1\" of the controller \"%2\" to \"%3\"?\n\n"
              "The controller sets it only when it allows MQTT to set outputs.")
        .arg(io, base, *converted == typed ? typed : QStringLiteral("%1 (%2)").arg(typed, *converted));
}

void MqttWindow::check_set_reported()
{
    if (!pending_set_)
        return;
    // The model's displayed value text is compared with the sent payload. If neither the value
    // matches nor the deadline has passed, the set stays pending for the next batch or the timer.
    if (model_.value_text(pending_set_->base, pending_set_->io) == pending_set_->value) {
        lbl_set_result->setText(tr("The controller reported the new value."));
        pending_set_.reset();
    } else if (QDateTime::currentMSecsSinceEpoch() >= pending_set_->deadline_ms) {
        // Integer division gives whole seconds.
        lbl_set_result->setText(tr("The controller has not reported the new value within %1 s.").arg(SET_CONFIRM_MS / 1000));
        pending_set_.reset();
    }
}

QString MqttWindow::set_result_text() const
{
    // Returns the text of the set-result label.
    return lbl_set_result->text();
}

QString MqttWindow::status_text() const
{
    // Returns the text of the status label.
    return lbl_status->text();
}

void MqttWindow::load_settings()
{
    SettingsStore &store = settings();
    txt_broker_address->setText(store.value(QStringLiteral("mqtt/address"), QStringLiteral("127.0.0.1")).toString());
    sbx_port->setValue(store.value(QStringLiteral("mqtt/port"), 1883).toInt());
    cbx_tls->setChecked(store.value(QStringLiteral("mqtt/tls"), false).toBool());
    txt_ca_file->setText(store.value(QStringLiteral("mqtt/ca_file")).toString());
    txt_username->setText(store.value(QStringLiteral("mqtt/user")).toString());
    txt_client_id->setText(store.value(QStringLiteral("mqtt/client_id")).toString());
    const QStringList allowed = store.value(QStringLiteral("mqtt/set_allowed")).toStringList();
    // Signals are blocked so that adding items does not reach itemChanged, which would save
    // settings from a half-filled list.
    const QSignalBlocker blocker(lst_basetopics);
    for (const QString &base : store.value(QStringLiteral("mqtt/bases")).toStringList()) {
        // Stored bases that are invalid or repeated are skipped.
        if (!MqttTopicRules::valid_base(base) || bases().contains(base))
            continue;
        auto *item = new QListWidgetItem(base, lst_basetopics);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(allowed.contains(base) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(PlainText::tool_tip(base));
    }
    // The same steps as bases_changed(), except that nothing is saved back.
    session_.set_bases(bases());
    model_.set_bases(session_.bases());
    load_descriptions();
    // The password is looked up with the loaded user, address and port. Finding one ticks "Save
    // password", so the next connect keeps it stored.
    if (!txt_username->text().isEmpty()) {
        try {
            if (const auto password = PasswordStore::read(PASSWORD_SERVICE, password_user())) {
                txt_password->setText(*password);
                cbx_save_password->setChecked(true);
            }
        } catch (const PasswordStoreError &e) {
            qCWarning(lc) << "credential store:" << e.what();
        }
    }
}

void MqttWindow::save_settings() const
{
    SettingsStore &store = settings();
    store.setValue(QStringLiteral("mqtt/address"), txt_broker_address->text().trimmed());
    store.setValue(QStringLiteral("mqtt/port"), sbx_port->value());
    store.setValue(QStringLiteral("mqtt/tls"), cbx_tls->isChecked());
    store.setValue(QStringLiteral("mqtt/ca_file"), txt_ca_file->text().trimmed());
    store.setValue(QStringLiteral("mqtt/user"), txt_username->text());
    store.setValue(QStringLiteral("mqtt/client_id"), txt_client_id->text().trimmed());
    // The list and the allowed bases are stored separately, and load_settings() joins them again
    // by base topic.
    store.setValue(QStringLiteral("mqtt/bases"), bases());
    QStringList allowed;
    for (const QString &base : bases())
        if (set_allowed(base))
            allowed << base;
    store.setValue(QStringLiteral("mqtt/set_allowed"), allowed);
}

void MqttWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the connection: a hidden view has nothing to show.
    session_.close();
    btn_connect->setEnabled(true);
    btn_disconnect->setEnabled(false);
    lbl_status->setText(tr("Not connected"));
    // Closing also stores the current broker fields and list.
    save_settings();
    event->accept();
}
