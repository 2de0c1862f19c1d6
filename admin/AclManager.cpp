/*
 * A dialog that edits an AclList through a two-column table, four octet fields and a level box.
 * setup_acl_manager loads the ACL text and the level texts, fills the table and clears the fields.
 * Editing runs through load_row, the text-change slots and check_save_entry, which turns the Add
 * button on or off, and through save_entry, which validates the entry and adds or replaces a row.
 * accept asks about an unsaved entry, warns once about invalid rows and checks the guarded
 * address, in that order, before it copies list_.text() into acl_. reject reloads acl_, which
 * drops every edit.
 */
#include "admin/AclManager.h"

#include "connection/AccessLevel.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetData.h"

#include "ui_diag_aclmanager.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace {

// Background of both cells of a row whose entry is not valid.
const QColor INVALID_COLOUR(QStringLiteral("#CC6666"));

}  // namespace

AclManager::AclManager(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::diag_aclmanager>())
{
    ui_->setupUi(this);
    // The pattern needs the width of "255.255.255.255"; the level's text gets the rest (the last
    // column stretches), so that "+ Set properties" is read whole.
    ui_->tb_acls->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 40);
    connect(ui_->btn_box, &QDialogButtonBox::accepted, this, &AclManager::accept);
    connect(ui_->btn_box, &QDialogButtonBox::rejected, this, &AclManager::reject);
    // The filter moves the focus between the fields on a point or a Backspace.
    for (QLineEdit *field : octet_fields())
        field->installEventFilter(this);
    // Starts with an empty list and no level texts, so the valid range is 0 to 0.
    setup_acl_manager(QString(), {});
}

AclManager::~AclManager() = default;

QList<QLineEdit *> AclManager::octet_fields() const
{
    return {ui_->txt_ip_a, ui_->txt_ip_b, ui_->txt_ip_c, ui_->txt_ip_d};
}

// ------------------------------------------------------------------ set-up and the table

void AclManager::setup_acl_manager(const QString &acl_string, const QMap<int, QString> &acl_texts)
{
    acl_texts_ = acl_texts;
    setup_text_ = acl_string;
    // Every list loaded with entries it cannot use says so again at its first Ok.
    errors_shown_ = false;
    // The range comes from the level texts, so validity can change from one set-up to the next.
    list_ = AclList::for_levels(acl_texts_);
    filling_ = true;
    ui_->cbb_level->clear();
    // The "Select" item sits at index 0 with the data -1; check_save_entry needs an index above 0,
    // so Add stays off until a level is chosen.
    ui_->cbb_level->addItem(tr("Select"), -1);
    ui_->lbl_level_info->clear();
    filling_ = false;

    list_.add_text(acl_string);
    show_all_rows();

    QStringList info;
    for (auto it = acl_texts_.cbegin(); it != acl_texts_.cend(); ++it) {
        const QString line = tr("Level") + QStringLiteral(" %1: %2").arg(it.key()).arg(it.value());
        // The item's data is the level number, which load_row looks up with findData.
        ui_->cbb_level->addItem(line, it.key());
        info << line;
    }
    ui_->lbl_level_info->setText(info.join(QLatin1Char('\n')));
    // acl_ holds only the valid entries, so a list loaded with invalid entries does not count as
    // changed until it is edited.
    acl_ = list_.text();
    // Empties the fields and resets the Add button for the new list.
    on_btn_clear_clicked();
}

void AclManager::show_all_rows()
{
    // Ten thousand rows are filled at once, not one insertion at a time.
    ui_->tb_acls->setUpdatesEnabled(false);
    ui_->tb_acls->clearContents();
    // The row count is set to the list's size first, so that show_row can fill every row in place.
    ui_->tb_acls->setRowCount(list_.size());
    for (int row = 0; row < list_.size(); ++row)
        show_row(row);
    ui_->tb_acls->setUpdatesEnabled(true);
}

void AclManager::show_row(int row)
{
    const AclEntry &entry = list_.entries().at(row);
    auto *pattern = new QTableWidgetItem(entry.pattern);
    // The pattern cell keeps the level and the error flag under WidgetData roles.
    pattern->setData(WidgetData::acl_level, entry.level);
    pattern->setData(WidgetData::has_error, !entry.valid);
    // Shows the server's text for the level if it has one, otherwise "?" for -1, otherwise the
    // number: level 7 without a text shows "7".
    const QString level_text =
        acl_texts_.value(entry.level, entry.level < 0 ? QStringLiteral("?") : QString::number(entry.level));
    auto *level = new QTableWidgetItem(level_text);
    for (QTableWidgetItem *item : {pattern, level}) {
        if (!entry.valid) {
            item->setBackground(INVALID_COLOUR);
            item->setToolTip(tr("Invalid ACL level or IP address format."));
        }
    }
    ui_->tb_acls->setItem(row, 0, pattern);
    ui_->tb_acls->setItem(row, 1, level);
}

void AclManager::add_entry(const QString &entry)
{
    const auto [row, is_new] = list_.add(entry);
    // add returns -1 only for an empty entry.
    if (row < 0)
        return;
    // Only a new pattern gets a new row, at the end, since add appends; an existing pattern's row
    // is redrawn where it stands.
    if (is_new)
        ui_->tb_acls->insertRow(row);
    show_row(row);
}

QList<int> AclManager::selected_rows() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui_->tb_acls->selectionModel()->selectedRows())
        rows << index.row();
    // Ascending order is relied on by on_btn_remove_clicked, which removes table rows from the
    // last one up.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ------------------------------------------------------------------ editing fields

void AclManager::load_row(int row)
{
    if (row < 0 || row >= list_.size())
        return;
    const AclEntry &entry = list_.entries().at(row);
    QStringList octets = entry.pattern.split(QLatin1Char('.'));
    // A pattern that is no four octets cannot be shown in the four fields: they stay empty.
    if (octets.size() != 4)
        octets = QStringList{QString(), QString(), QString(), QString()};
    // filling_ keeps the textChanged signals from setText from counting as typing.
    filling_ = true;
    const QList<QLineEdit *> fields = octet_fields();
    for (int i = 0; i < 4; ++i)
        fields.at(i)->setText(octets.at(i));
    // A level missing from the box (7 without a text) gives -1 and falls back to "Select"; a level
    // of -1 finds "Select" by its data.
    const int index = std::max(0, ui_->cbb_level->findData(entry.level));
    ui_->cbb_level->setCurrentIndex(index);
    // Recording the loaded index and clearing typed_ keep Add off until the user changes
    // something.
    loaded_level_index_ = index;
    typed_ = false;
    filling_ = false;
    check_save_entry();
}

void AclManager::typed_in_field()
{
    // Only a change made by the user marks the fields as typed in.
    if (!filling_)
        typed_ = true;
    check_save_entry();
}

void AclManager::check_save_entry()
{
    const QList<QLineEdit *> fields = octet_fields();
    const bool complete =
        std::all_of(fields.cbegin(), fields.cend(), [](const QLineEdit *f) { return !f->text().isEmpty(); });
    const int index = ui_->cbb_level->currentIndex();
    // Add needs an editable dialog, text in all four fields, a real level and a change: after
    // loading a row with level 2, choosing level 2 again leaves Add off.
    ui_->btn_add->setEnabled(!read_only_ && complete && index > 0 && (typed_ || index != loaded_level_index_));
}

bool AclManager::save_entry()
{
    QStringList octets;
    for (const QLineEdit *field : octet_fields())
        octets << field->text();
    // The fields 10, 0, 0 and * with level 3 give "10.0.0.*,3".
    const QString entry = octets.join(QLatin1Char('.')) + QLatin1Char(',') +
                          QString::number(ui_->cbb_level->currentData().toInt());
    // is_valid checks each octet's form and the level's range before anything is stored.
    if (!list_.is_valid(entry)) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot save ACL entry. Check IP address format and ACL level."));
        return false;
    }
    add_entry(entry);
    // On success the fields are emptied, which also turns Add off.
    on_btn_clear_clicked();
    return true;
}

void AclManager::on_btn_edit_clicked()
{
    const QList<int> rows = selected_rows();
    if (!rows.isEmpty())
        load_row(ui_->tb_acls->currentRow() >= 0 ? ui_->tb_acls->currentRow() : rows.first());
}

void AclManager::on_tb_acls_itemDoubleClicked(QTableWidgetItem *item)
{
    if (!read_only_ && item)
        load_row(item->row());
}

void AclManager::on_txt_ip_a_textChanged(const QString &) { typed_in_field(); }
void AclManager::on_txt_ip_b_textChanged(const QString &) { typed_in_field(); }
void AclManager::on_txt_ip_c_textChanged(const QString &) { typed_in_field(); }
void AclManager::on_txt_ip_d_textChanged(const QString &) { typed_in_field(); }

void AclManager::on_cbb_level_currentIndexChanged(int)
{
    check_save_entry();
}

void AclManager::on_btn_add_clicked()
{
    save_entry();
}

void AclManager::on_btn_clear_clicked()
{
    filling_ = true;
    for (QLineEdit *field : octet_fields())
        field->clear();
    // Back to "Select", the state in which Add stays off.
    ui_->cbb_level->setCurrentIndex(0);
    loaded_level_index_ = 0;
    typed_ = false;
    filling_ = false;
    check_save_entry();
}

bool AclManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const QList<QLineEdit *> fields = octet_fields();
    // Any object other than the four fields gets -1 and passes through.
    const int index = fields.indexOf(qobject_cast<QLineEdit *>(watched));
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Period) {
        // The point moves the focus to the next field, or stays in the last one.
        fields.at(std::min(index + 1, 3))->setFocus();
        return true;  // the point is never typed into a field
    }
    // Backspace in an empty field moves the focus back, and the key is still passed on.
    if (key->key() == Qt::Key_Backspace && fields.at(index)->text().isEmpty())
        fields.at(std::max(index - 1, 0))->setFocus();
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------ selection and removal

void AclManager::on_tb_acls_itemSelectionChanged()
{
    const int rows = static_cast<int>(selected_rows().size());
    // Edit needs exactly one selected row; Remove needs at least one.
    ui_->btn_edit->setEnabled(!read_only_ && rows == 1);
    ui_->btn_remove->setEnabled(!read_only_ && rows >= 1);
}

void AclManager::on_btn_remove_clicked()
{
    const QList<int> rows = selected_rows();
    if (rows.isEmpty())
        return;
    QString lines;
    for (int row : rows) {
        const AclEntry &entry = list_.entries().at(row);
        lines += QStringLiteral("\nIP: %1\tLevel: %2")
                     .arg(entry.pattern, 15)
                     .arg(entry.level < 0 ? QStringLiteral("?") : QString::number(entry.level));
    }
    if (!MessageBoxes::question(this, tr("Question"), tr("Do you really want to delete the following items?\n%1").arg(lines)))
        return;
    // Table rows go from the highest up, and list_.remove takes the same rows, so the table and
    // the list stay in step.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        ui_->tb_acls->removeRow(*it);
    list_.remove(rows);
}

// ------------------------------------------------------------------ Ok, Cancel, close

bool AclManager::guard_allows_saving()
{
    // Without a guarded address every list may be saved.
    if (guarded_address_.isEmpty())
        return true;
    // The set-up list is rebuilt with the same range, so that unreadable entries count for the
    // level as it was before.
    AclList before(list_.lowest(), list_.highest());
    before.add_text(setup_text_);
    const int level_before = before.level_of(guarded_address_);
    const int level_after = list_.level_of(guarded_address_);  // invalid rows are not saved
    // Entries that cannot be read are dropped on saving; the service may have read one of them.
    const bool unreadable_dropped = before.invalid_may_decide(guarded_address_) && level_after < list_.highest();
    // An equal or higher level passes without a question.
    if (level_after >= level_before && !unreadable_dropped)
        return true;

    QString reason;
    if (unreadable_dropped)
        reason = tr("Entries of this list that cannot be read are removed when it is saved, and one of them may "
                    "give %1, the address this program reaches Orvo from, its access level.")
                     .arg(guarded_address_);
    else if (level_after < 0)
        reason = tr("No entry of this list grants access to %1, the address this program reaches Orvo from.")
                     .arg(guarded_address_);
    else
        reason = tr("With this list, %1, the address this program reaches Orvo from, gets access level %2 instead "
                    "of %3.")
                     .arg(guarded_address_)
                     .arg(level_after)
                     .arg(level_before);
    QString outcome;
    // The outcome names a lockout, a level below AccessLevel::CHANGE_CONFIGURATION, or the level
    // that remains.
    if (level_after < 0)
        outcome = tr("After the settings are saved, Orvo will no longer be accessible from this program.");
    else if (level_after < AccessLevel::CHANGE_CONFIGURATION)
        outcome = tr("After the settings are saved, this program keeps access level %1 and can no longer change "
                     "the options of Orvo.")
                      .arg(level_after);
    else
        outcome = tr("After the settings are saved, this program keeps access level %1.").arg(level_after);
    // The user's answer decides whether Ok goes on.
    return MessageBoxes::question(this, tr("Question"),
                                  reason + QLatin1Char(' ') + outcome + QStringLiteral("\n\n") +
                                      tr("Save the list anyway?"));
}

void AclManager::accept()
{
    // An entry the user chose to save but that cannot be saved stays in the fields, with the
    // error shown, and the dialog stays open.
    if (ui_->btn_add->isEnabled() &&
        MessageBoxes::question(this, tr("Unsaved entry"),
                               tr("You worked on a new ACL entry. Do you want to save that entry, too?")) &&
        !save_entry())
        return;
    // The first Ok with invalid rows only warns and keeps the dialog open; the next Ok saves, and
    // text() leaves the invalid rows out.
    if (!errors_shown_ && list_.has_invalid()) {
        errors_shown_ = true;
        MessageBoxes::critical(this, tr("Error"),
                               tr("ACL list contains errors.\nCheck rows highlighted in red. The ACL levels or IP "
                                  "addresses are invalid. If you save this dialog, invalid entries will be removed "
                                  "automatically."));
        return;
    }
    // A refused guard keeps the dialog open with the edits kept.
    if (!guard_allows_saving())
        return;
    acl_ = list_.text();
    QDialog::accept();
}

void AclManager::reject()
{
    // Reloading from acl_ makes the table match the last saved text; setup_text_ then holds that
    // text as well.
    setup_acl_manager(acl_, acl_texts_);
    QDialog::reject();
}

void AclManager::closeEvent(QCloseEvent *event)
{
    // With unsaved changes, the user may keep the dialog open, and the close is ignored.
    if (!MessageBoxes::may_discard_changes(this, changed())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);  // rejects, which restores the table
}

void AclManager::set_read_only(bool read_only)
{
    read_only_ = read_only;
    for (QLineEdit *field : octet_fields())
        field->setEnabled(!read_only);
    ui_->cbb_level->setEnabled(!read_only);
    ui_->btn_clear->setEnabled(!read_only);
    // A read-only dialog offers only Cancel.
    ui_->btn_box->setStandardButtons(read_only ? QDialogButtonBox::Cancel
                                               : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Refreshes Edit, Remove and Add for the new mode.
    on_tb_acls_itemSelectionChanged();
    check_save_entry();
}
