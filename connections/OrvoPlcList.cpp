/*
 * Edits the saved connections as a tree of top-level folders and connections, each connection item
 * carrying its whole record in an item data role. load reads every stored record, gives missing
 * ids and builds the tree; field edits go into the current item's record through edit_record;
 * accept checks the tree, carries out queued password deletions and renames, then replaces all
 * stored records in tree order. current_ names the selected connection or folder, or placeholder_
 * when there is none, and changes_ records unsaved edits for the discard question.
 */
#include "connections/OrvoPlcList.h"

#include "connection/PasswordStore.h"
#include "connection/SettingsStore.h"
#include "widgets/WidgetData.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_diag_connections.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "orvoplclist")

// The reason an entry could not be loaded, on the items of such entries until they are edited.
constexpr int LOAD_ERROR_ROLE = Qt::UserRole + 1;
// The SSH user under which a loaded connection's password is stored: deleting the connection or
// renaming its user must find the password there, whatever the user field says by then.
constexpr int STORED_PASSWORD_USER_ROLE = Qt::UserRole + 2;

// The ranges the editor offers; a stored value outside them is shown and kept as it is.
constexpr int PORT_MIN = 1, PORT_MAX = 65535;
constexpr int TIMEOUT_MIN = 5, TIMEOUT_MAX = 30;
constexpr int SSH_PORT_MIN = 0, SSH_PORT_MAX = 65535;

QString default_socket()
{
    return QString::fromLatin1(OrvoPlcList::DEFAULT_SOCKET_ADDRESS);
}

// "/run/x" and "./x" count as socket paths, "x/y" and "host" do not.
bool is_socket_address(const QString &address)
{
    return address.startsWith(QLatin1Char('/')) || address.startsWith(QStringLiteral("./"));
}

// Only the typed address is lowered, so what the user typed matches whatever its case.
bool is_default_socket(const QString &address)
{
    return address.toLower() == default_socket();
}

// The list a tree item stands in: its folder's connections, or the top-level items.
int sibling_count(const QTreeWidgetItem *item)
{
    // An item without a parent must be in a tree, or treeWidget() gives null.
    return item->parent() ? item->parent()->childCount() : item->treeWidget()->topLevelItemCount();
}

int sibling_index(const QTreeWidgetItem *item)
{
    // The casts only satisfy Qt's non-const parameters; the item is not changed.
    return item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem *>(item))
                          : item->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
}

// Shows a stored value without writing it back: the box grows to hold a value outside its usual
// range, so that merely selecting a connection never changes it (a timeout of 60 s stays 60 s).
void show_stored(QSpinBox &box, int value, int minimum, int maximum)
{
    // Without the blocker the change would reach the valueChanged slot, which writes the value
    // into the record and marks the dialog changed.
    const QSignalBlocker blocker(box);
    // The range is widened before the value is set, so it is not clamped: a timeout of 60 against
    // 5..30 gives a range of 5..60.
    box.setRange(std::min(minimum, value), std::max(maximum, value));
    box.setValue(value);
}

bool has_password_entry(const OrvoSettings &record)
{
    // Only a connection with an id of its own can have a password entry.
    return record.ssh_saved_password && !record.internal_id.isEmpty()
           && record.internal_id != QLatin1String(OrvoSettings::LEGACY_ID);
}

}  // namespace

OrvoPlcList::OrvoPlcList(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::diag_connections>())
{
    ui_->setupUi(this);
    // The label's "{0}" becomes the default port.
    ui_->lbl_port->setText(ui_->lbl_port->text().replace(QStringLiteral("{0}"), QString::number(DEFAULT_PORT)));
    ui_->tre_connections->setColumnWidth(0, 250);
    // Return in a field must press no visible button, in particular not Save.
    btn_default_ = new QPushButton(this);
    btn_default_->setObjectName(QStringLiteral("btn_default"));
    btn_default_->setDefault(true);
    btn_default_->hide();
    // Routed to the overrides, so Save runs the checks and Cancel asks before discarding.
    connect(ui_->btn_box, &QDialogButtonBox::accepted, this, &OrvoPlcList::accept);
    connect(ui_->btn_box, &QDialogButtonBox::rejected, this, &OrvoPlcList::reject);
    apply_enabling();
}

OrvoPlcList::~OrvoPlcList() = default;

// A folder item holds no record and yields a default OrvoSettings.
OrvoSettings OrvoPlcList::record_of(const QTreeWidgetItem *item)
{
    return item->data(0, WidgetData::orvo_settings).value<OrvoSettings>();
}

QTreeWidgetItem *OrvoPlcList::make_connection_item(const OrvoSettings &record, const QString &load_error) const
{
    // Loaded once and shared by every connection item.
    static const QIcon icon(QStringLiteral(":/main/ico/cpu.ico"));
    auto *item = new QTreeWidgetItem(QStringList{record.name, record.address}, NodeType::CON);
    item->setIcon(0, icon);
    // The tree is the only copy of edits until accept writes them.
    item->setData(0, WidgetData::orvo_settings, QVariant::fromValue(record));
    if (!load_error.isEmpty()) {
        // Kept and shown so that the user sees it and can mend or delete it, never dropped unseen.
        item->setData(0, LOAD_ERROR_ROLE, load_error);
        // Only the shown text changes; the record's name stays empty.
        if (record.name.isEmpty())
            item->setText(0, tr("(unusable saved connection)"));
        const QString tip = tr("This saved connection cannot be used: %1\nIt is kept as stored until you edit or delete it.")
                                .arg(load_error);
        for (int column : {0, 1}) {
            item->setForeground(column, QBrush(Qt::red));
            item->setToolTip(column, PlainText::tool_tip(tip));
        }
    }
    return item;
}

QTreeWidgetItem *OrvoPlcList::make_folder_item(const QString &name) const
{
    static const QIcon icon(QStringLiteral(":/main/ico/folder.ico"));
    auto *item = new QTreeWidgetItem(QStringList{name}, NodeType::DIR);
    item->setIcon(0, icon);
    return item;
}

// Looks only at the top level, where all folders are; with two folders of the same name the first
// wins.
QTreeWidgetItem *OrvoPlcList::folder_named(const QString &name) const
{
    QTreeWidget &tree = *ui_->tre_connections;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree.topLevelItem(i);
        if (is_dir(item) && item->text(0) == name)
            return item;
    }
    return nullptr;
}

// ------------------------------------------------------------------ opening, saving, closing

void OrvoPlcList::load()
{
    QTreeWidget &tree = *ui_->tre_connections;
    {
        // current_ leaves the items before they are deleted, and the blocked signals keep the
        // selection handler away from items being destroyed.
        const QSignalBlocker blocker(tree);
        current_ = &placeholder_;
        tree.clear();
    }
    // Deletions queued in an earlier session are dropped with the tree they came from.
    pending_password_deletions_.clear();

    QList<QTreeWidgetItem *> top_level;
    QHash<QString, QTreeWidgetItem *> folders;
    ids_given_.clear();
    // Taken by value so that an id can be given to it.
    for (OrvoSettings record : read_all_orvo_settings(settings())) {
        // Judged on the id as stored: an entry that gets a new id below cannot have a password
        // entry under it.
        const bool password_entry = has_password_entry(record);
        // An entry from before ids existed gets its id now, in stored order, so that the live
        // connection, if it is this one, can follow it after Save (see ids_given).
        if (record.internal_id.isEmpty() || record.internal_id == QLatin1String(OrvoSettings::LEGACY_ID)) {
            const QString id = new_internal_id();
            ids_given_.append({record.address, id});
            record.internal_id = id;
        }
        const QString error = record.validation_error();
        if (!error.isEmpty())
            qCWarning(lc, "Saved connection %d cannot be used: %s", record.loaded_index(), qUtf8Printable(error));
        QTreeWidgetItem *item = make_connection_item(record, error);
        if (password_entry)
            item->setData(0, STORED_PASSWORD_USER_ROLE, record.ssh_user);
        if (record.folder.isEmpty()) {
            top_level.append(item);
            continue;
        }
        // Folders appear in order of their first record, and a folder's records gather under it
        // even when not stored together: A in f, B in none, C in f gives f with A and C, then B.
        QTreeWidgetItem *&folder = folders[record.folder];
        if (!folder) {
            folder = make_folder_item(record.folder);
            top_level.append(folder);
        }
        folder->addChild(item);
    }
    {
        const QSignalBlocker blocker(tree);
        tree.addTopLevelItems(top_level);
        tree.expandAll();
        // Blocked, so current_ stays at placeholder_ and the fields stay disabled.
        tree.setCurrentItem(nullptr);
    }
    // The remembered address belonged to the former selection.
    _mrk_address.clear();
    {
        const QSignalBlocker blocker(ui_->cbb_folder);
        ui_->cbb_folder->clear();
        // The empty entry means "no folder"; the folder names are filled in when a connection is
        // selected.
        ui_->cbb_folder->addItem(QString());
    }
    changes_ = false;
    apply_enabling();
}

int OrvoPlcList::exec()
{
    // Reloads each time, so edits abandoned when the dialog was last closed do not come back.
    load();
    return QDialog::exec();
}

int OrvoPlcList::exec_with_presets(const OrvoSettings &presets)
{
    load();
    // A discovered controller joins the folder its record names; that folder is made when needed.
    QTreeWidgetItem *folder = nullptr;
    if (!presets.folder.isEmpty()) {
        folder = folder_named(presets.folder);
        if (!folder) {
            folder = make_folder_item(presets.folder);
            // A new folder goes to the end of the top level.
            ui_->tre_connections->addTopLevelItem(folder);
            folder->setExpanded(true);
        }
    }
    // The folder field of the record only picks the folder here; accept takes the folder from
    // where the item then stands.
    add_connection(presets, folder);
    // The user came to store this connection: closing the window must not lose it unasked.
    changes_ = true;
    return QDialog::exec();
}

// Returns the first offending connection in tree order; reason must come in empty, since the check
// treats any text in it as a failure.
QTreeWidgetItem *OrvoPlcList::first_unsavable(QString &reason) const
{
    QTreeWidget &tree = *ui_->tre_connections;
    auto check = [&](QTreeWidgetItem *item) {
        // An entry that was unusable when loaded and left alone goes back as it was.
        if (!is_con(item) || item->data(0, LOAD_ERROR_ROLE).isValid())
            return false;
        const OrvoSettings record = record_of(item);
        if (record.name.isEmpty())
            reason = tr("A connection without a display name cannot be saved (address: \"%1\").").arg(record.address);
        else if (record.address.isEmpty())
            reason = tr("The connection \"%1\" has no address and cannot be saved.").arg(record.name);
        else if (!record.validation_error().isEmpty())
            reason = tr("The connection \"%1\" needs a port.").arg(record.name);
        return !reason.isEmpty();
    };
    // Two levels are walked because folders hold only connections.
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree.topLevelItem(i);
        if (check(top))
            return top;
        for (int j = 0; j < top->childCount(); ++j)
            if (check(top->child(j)))
                return top->child(j);
    }
    return nullptr;
}

void OrvoPlcList::accept()
{
    // A stored connection without name or address could never be loaded again: it would be lost.
    QString reason;
    if (QTreeWidgetItem *bad = first_unsavable(reason)) {
        ui_->tre_connections->setCurrentItem(bad);
        MessageBoxes::warning(this, tr("Warning"), reason);
        return;
    }

    // Failures are only logged and the save goes on.
    for (const auto &[id, user] : std::as_const(pending_password_deletions_)) {
        try {
            PasswordStore::remove(PasswordStore::service_name(id), user);
        } catch (const PasswordStoreError &e) {
            qCWarning(lc, "Could not delete the saved password of a deleted connection: %s", e.what());
        }
    }
    // Cleared so that they are not carried out again.
    pending_password_deletions_.clear();

    QList<OrvoSettings> records;
    QTreeWidget &tree = *ui_->tre_connections;
    // A record's folder comes from its place in the tree, not from its stored field.
    auto collect = [&](QTreeWidgetItem *item, const QString &folder) {
        OrvoSettings record = record_of(item);
        record.folder = folder;
        const QVariant stored_user = item->data(0, STORED_PASSWORD_USER_ROLE);
        // A password stored under "pi" for a record whose user is now "admin" is moved to "admin"
        // under the same id.
        if (stored_user.isValid() && stored_user.toString() != record.ssh_user)
            move_password(record.internal_id, stored_user.toString(), record.ssh_user);
        records.append(record);
    };
    // Tree order becomes stored order; a folder is stored only through its records, so an empty
    // folder is not saved.
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree.topLevelItem(i);
        if (is_dir(top)) {
            for (int j = 0; j < top->childCount(); ++j)
                collect(top->child(j), top->text(0));
        } else if (is_con(top)) {
            collect(top, {});
        }
    }
    // Replaces all records, so deleted connections vanish from storage here.
    replace_all_orvo_settings(records, settings());
    settings().sync();
    changes_ = false;
    QDialog::accept();
}

void OrvoPlcList::move_password(const QString &internal_id, const QString &from_user, const QString &to_user)
{
    // The login reads the password under the record's SSH user: it moves with the user name.
    const QString service = PasswordStore::service_name(internal_id);
    try {
        // Nothing to move when there is no password under the old user; the new entry is written
        // before the old is removed, so a failed write leaves the password where it was.
        if (const std::optional<QString> password = PasswordStore::read(service, from_user)) {
            PasswordStore::write(service, to_user, *password);
            PasswordStore::remove(service, from_user);
        }
    } catch (const PasswordStoreError &e) {
        qCWarning(lc, "Could not move the saved password of a connection to its new SSH user: %s", e.what());
    }
}

void OrvoPlcList::on_btn_box_clicked(QAbstractButton *button)
{
    // Discard says what it does: no question.
    if (ui_->btn_box->buttonRole(button) == QDialogButtonBox::DestructiveRole)
        QDialog::reject();
}

void OrvoPlcList::reject()
{
    // QDialog routes both the close button and Escape here.
    if (MessageBoxes::may_discard_changes(this, changes_))
        QDialog::reject();
}

// ------------------------------------------------------------------ current item and enabling

void OrvoPlcList::on_tre_connections_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    {
        // Rebuilt on every selection so added or renamed folders appear; blocked so that filling
        // it cannot move the item.
        const QSignalBlocker blocker(ui_->cbb_folder);
        ui_->cbb_folder->clear();
        ui_->cbb_folder->addItem(QString());
        QTreeWidget &tree = *ui_->tre_connections;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (is_dir(tree.topLevelItem(i)))
                ui_->cbb_folder->addItem(tree.topLevelItem(i)->text(0));
    }
    if (is_con(current)) {
        current_ = current;
        const OrvoSettings record = record_of(current);
        // setText emits no textEdited, so these fields write nothing back.
        ui_->txt_name->setText(record.name);
        ui_->txt_address->setText(record.address);
        // Shown, not written: only the user's own edits reach the record.
        show_stored(*ui_->sbx_port, record.port, PORT_MIN, PORT_MAX);
        show_stored(*ui_->sbx_timeout, record.timeout, TIMEOUT_MIN, TIMEOUT_MAX);
        {
            const QSignalBlocker blocker(ui_->cbb_folder);
            // Index 0 is the empty "no folder" entry.
            ui_->cbb_folder->setCurrentIndex(current->parent() ? ui_->cbb_folder->findText(current->parent()->text(0)) : 0);
        }
        {
            // Blocked so that showing the value does not reach the stateChanged slot and edit the
            // record.
            const QSignalBlocker blocker(ui_->cbx_ssh_use_tunnel);
            ui_->cbx_ssh_use_tunnel->setChecked(record.ssh_use_tunnel);
        }
        show_stored(*ui_->sbx_ssh_port, record.ssh_port, SSH_PORT_MIN, SSH_PORT_MAX);
        ui_->txt_ssh_user->setText(record.ssh_user);
    } else if (is_dir(current)) {
        // The fields keep the last connection's values; apply_enabling disables them.
        current_ = current;
    } else {
        current_ = &placeholder_;
        const QSignalBlocker blocker(ui_->cbb_folder);
        ui_->cbb_folder->setCurrentIndex(0);
    }
    _mrk_address.clear();
    apply_enabling();
}

void OrvoPlcList::apply_enabling()
{
    // Reads the address field rather than the record, so it follows what is typed.
    const bool con = is_con(current_);
    const bool dir = is_dir(current_);
    const QString address = ui_->txt_address->text();
    const bool socket = con && is_socket_address(address);
    const bool default_socket = con && is_default_socket(address);

    // The arrows are enabled only where a neighbour exists in the same list.
    ui_->btn_up->setEnabled((con || dir) && sibling_index(current_) > 0);
    ui_->btn_down->setEnabled((con || dir) && sibling_index(current_) < sibling_count(current_) - 1);
    ui_->btn_delete->setEnabled(con || dir);
    for (QWidget *field : QList<QWidget *>{ui_->txt_name, ui_->sbx_timeout, ui_->cbx_local_socket})
        field->setEnabled(con);
    // The default socket is set through its checkbox and locks the address field.
    ui_->txt_address->setEnabled(con && !default_socket);
    for (QWidget *field : QList<QWidget *>{ui_->sbx_port, ui_->cbx_ssh_use_tunnel, ui_->sbx_ssh_port, ui_->txt_ssh_user})
        field->setEnabled(con && !socket);
    {
        const QSignalBlocker blocker(ui_->cbx_local_socket);
        // Blocked so that reflecting the address does not run the checkbox slot and rewrite the
        // address.
        ui_->cbx_local_socket->setChecked(default_socket);
    }

    QComboBox &combo = *ui_->cbb_folder;
    combo.setEnabled(con || dir);
    // Editable only for a folder, where the text renames it; for a connection the box picks a
    // folder.
    if (combo.isEditable() != dir) {
        const QSignalBlocker blocker(combo);
        combo.setEditable(dir);
        if (dir)
            combo.setCompleter(nullptr);
    }
    if (dir) {
        const QSignalBlocker blocker(combo);
        // Blocked so that showing the name does not count as a rename.
        combo.setEditText(current_->text(0));
    }
}

// ------------------------------------------------------------------ field edits

void OrvoPlcList::edit_record(const std::function<void(OrvoSettings &)> &change)
{
    // The variant holds a copy, so the record is changed on the side and written back.
    OrvoSettings record = record_of(current_);
    change(record);
    current_->setData(0, WidgetData::orvo_settings, QVariant::fromValue(record));
    // From the first edit on, a connection that failed to load is checked at Save like any other.
    if (current_->data(0, LOAD_ERROR_ROLE).isValid()) {
        // Edited by the user: from now on it is checked at Save like any other connection.
        current_->setData(0, LOAD_ERROR_ROLE, QVariant());
        // Replaces the "unusable" text shown for an entry without a name.
        current_->setText(0, record.name);
        for (int column : {0, 1}) {
            current_->setData(column, Qt::ForegroundRole, QVariant());
            current_->setToolTip(column, QString());
        }
    }
    changes_ = true;
}

void OrvoPlcList::on_txt_name_textEdited(const QString &text)
{
    if (!is_con(current_))
        return;
    edit_record([&](OrvoSettings &r) { r.name = text; });
    // Column 0 mirrors the name.
    current_->setText(0, text);
}

void OrvoPlcList::on_txt_address_textEdited(const QString &text)
{
    if (!is_con(current_))
        return;
    edit_record([&](OrvoSettings &r) { r.address = text; });
    current_->setText(1, text);
    // The address decides whether it is a socket, which enables or disables the port and SSH
    // fields.
    apply_enabling();
}

void OrvoPlcList::on_sbx_port_valueChanged(int value)
{
    if (is_con(current_))
        edit_record([&](OrvoSettings &r) { r.port = value; });
}

void OrvoPlcList::on_sbx_timeout_valueChanged(int value)
{
    if (is_con(current_))
        edit_record([&](OrvoSettings &r) { r.timeout = value; });
}

void OrvoPlcList::on_cbx_ssh_use_tunnel_stateChanged(int state)
{
    if (is_con(current_))
        edit_record([&](OrvoSettings &r) { r.ssh_use_tunnel = state == Qt::Checked; });
}

void OrvoPlcList::on_sbx_ssh_port_valueChanged(int value)
{
    if (is_con(current_))
        edit_record([&](OrvoSettings &r) { r.ssh_port = value; });
}

void OrvoPlcList::on_txt_ssh_user_textEdited(const QString &text)
{
    if (is_con(current_))
        edit_record([&](OrvoSettings &r) { r.ssh_user = text; });
}

// setText emits no textEdited, so the edit handler is called by hand to update the record and
// tree.
void OrvoPlcList::set_address_as_typed(const QString &text)
{
    ui_->txt_address->setText(text);
    on_txt_address_textEdited(text);
}

void OrvoPlcList::on_cbx_local_socket_stateChanged(int state)
{
    if (!is_con(current_))
        return;
    if (state == Qt::Checked) {
        _mrk_address = ui_->txt_address->text();
        set_address_as_typed(default_socket());
    } else {
        // Falls back to an empty address when nothing was remembered or the remembered text was
        // the default socket itself.
        const bool restore = !_mrk_address.isEmpty() && !is_default_socket(_mrk_address);
        set_address_as_typed(restore ? _mrk_address : QString());
    }
}

// ------------------------------------------------------------------ folders

void OrvoPlcList::on_cbb_folder_currentIndexChanged(const QString &text)
{
    if (!is_con(current_))
        return;
    // An empty text means the top level.
    QTreeWidgetItem *target = text.isEmpty() ? nullptr : folder_named(text);
    // A name that matches no folder moves nothing.
    if (!text.isEmpty() && !target)
        return;
    QTreeWidgetItem *item = current_;
    if (item->parent() == target)
        return;
    QTreeWidget &tree = *ui_->tre_connections;
    {
        // Blocked because taking the item out would change the selection and rebuild this combo
        // box during its own signal; the item goes to the end of its new list.
        const QSignalBlocker blocker(tree);
        if (QTreeWidgetItem *parent = item->parent())
            parent->takeChild(parent->indexOfChild(item));
        else
            tree.takeTopLevelItem(tree.indexOfTopLevelItem(item));
        if (target)
            target->addChild(item);
        else
            tree.addTopLevelItem(item);
        // Blocked, so current_ still points at the moved item.
        tree.setCurrentItem(item);
    }
    changes_ = true;
    apply_enabling();
}

void OrvoPlcList::on_cbb_folder_editTextChanged(const QString &text)
{
    if (!is_dir(current_) || current_->text(0) == text)
        return;
    // The name reaches the records at accept through each child's folder; two folders renamed
    // alike become one at the next load.
    current_->setText(0, text);
    changes_ = true;
}

// ------------------------------------------------------------------ add, delete, move

void OrvoPlcList::add_connection(const OrvoSettings &record, QTreeWidgetItem *folder)
{
    QTreeWidgetItem *item = make_connection_item(record);
    if (folder)
        folder->addChild(item);
    else
        ui_->tre_connections->addTopLevelItem(item);
    // Not blocked: the selection handler sets current_ and fills the fields, and only then is the
    // name field focused.
    ui_->tre_connections->setCurrentItem(item);
    ui_->txt_name->setFocus();
    ui_->txt_name->selectAll();
}

void OrvoPlcList::on_btn_add_clicked()
{
    const QString folder = ui_->cbb_folder->currentText();
    // With a folder selected the box shows its name, so the new connection goes into it; with a
    // connection selected, into that connection's folder.
    add_connection(OrvoSettings(), folder.isEmpty() ? nullptr : folder_named(folder));
}

void OrvoPlcList::on_btn_add_dir_clicked()
{
    QTreeWidgetItem *item = make_folder_item(tr("New folder"));
    ui_->tre_connections->addTopLevelItem(item);
    ui_->tre_connections->setCurrentItem(item);
    // The box is editable for a folder, so the name can be typed at once; lineEdit is null
    // otherwise.
    ui_->cbb_folder->setFocus();
    if (QLineEdit *edit = ui_->cbb_folder->lineEdit())
        edit->selectAll();
    changes_ = true;
}

void OrvoPlcList::remove_connection(QTreeWidgetItem *item)
{
    // The password is only queued for deletion: it is removed at accept, so discarding keeps it.
    const QVariant stored_user = item->data(0, STORED_PASSWORD_USER_ROLE);
    if (stored_user.isValid())
        pending_password_deletions_.append({record_of(item).internal_id, stored_user.toString()});
    // current_ is moved off before the item is deleted, so it never points at freed memory.
    if (item == current_)
        current_ = &placeholder_;
    // Deleting a tree item also takes it out of its tree.
    delete item;
}

void OrvoPlcList::on_btn_delete_clicked()
{
    QTreeWidgetItem *item = current_;
    if (is_dir(item)) {
        // An empty folder is removed without asking.
        if (item->childCount() > 0
            && !MessageBoxes::question(this, tr("Question"),
                                       tr("If you remove this folder, all contained items will be removed as well.\n\n"
                                          "Do you want to delete the folder and all contained items?")))
            return;
        while (item->childCount() > 0)
            remove_connection(item->child(0));
        current_ = &placeholder_;
        delete item;
    } else if (is_con(item)) {
        remove_connection(item);
    }
    // Removing the current item makes a neighbour current through the tree's own signal.
    if (current_ == &placeholder_ && ui_->tre_connections->currentItem())
        on_tre_connections_currentItemChanged(ui_->tre_connections->currentItem(), nullptr);
    apply_enabling();
}

void OrvoPlcList::move_current(int delta)
{
    QTreeWidgetItem *item = current_;
    if (!is_con(item) && !is_dir(item))
        return;
    const int from = sibling_index(item);
    const int to = from + delta;
    // Example: the first item moved up gives to = -1 and nothing happens.
    if (to < 0 || to >= sibling_count(item))
        return;
    QTreeWidget &tree = *ui_->tre_connections;
    // Blocked so that the take does not change current_ or refill the fields.
    const QSignalBlocker blocker(tree);
    if (QTreeWidgetItem *parent = item->parent()) {
        // The item is taken before it is inserted, so moving from 2 to 3 puts it after the item
        // that was at 3.
        parent->insertChild(to, parent->takeChild(from));
    } else {
        tree.insertTopLevelItem(to, tree.takeTopLevelItem(from));
    }
    if (is_dir(item))
        item->setExpanded(true);
    tree.setCurrentItem(item);
    apply_enabling();
}

void OrvoPlcList::on_btn_up_clicked()
{
    move_current(-1);
}

void OrvoPlcList::on_btn_down_clicked()
{
    move_current(+1);
}
