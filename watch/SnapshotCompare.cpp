/*
 * A dialog that keeps one loaded snapshot and compares it with a second one, either read live
 * through the panel or loaded from a file. show_differences stores the second snapshot in other_
 * and rebuilds the table. The "differences only" box and the tolerance box rebuild the table again
 * from that stored pair. Both write-back buttons hand the snapshot, whole or limited to the
 * selected IO names, to the panel. When anything was written, the dialog compares with the live
 * values again so the table shows the result. The panel is held by QPointer, so each use checks it
 * first.
 */
#include "watch/SnapshotCompare.h"

#include "watch/DebugControl.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_diag_snapshotcompare.h"

#include <QFileInfo>
#include <QLocale>

namespace {
// "/data/a.json" gives "a.json (controller, local short date and time)".
QString describe(const IoSnapshot &snapshot, const QString &path)
{
    return QStringLiteral("%1 (%2, %3)")
        .arg(QFileInfo(path).fileName(), snapshot.controller(),
             QLocale().toString(snapshot.time().toLocalTime(), QLocale::ShortFormat));
}
}  // namespace

SnapshotCompare::SnapshotCompare(DebugControl *panel, const IoSnapshot &snapshot, const QString &path, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_snapshotcompare>()), panel_(panel), snapshot_(snapshot), path_(path)
{
    ui_->setupUi(this);
    // The dialog deletes itself on close, so a caller must not keep its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->lbl_problems->hide();
    ui_->lbl_problems->setTextFormat(Qt::PlainText);
    ui_->lbl_sides->setTextFormat(Qt::PlainText);
    // "Write selected" turns on only while write back is allowed and at least one row is selected.
    // It is recomputed on each selection change.
    connect(ui_->tw_diff->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ui_->btn_write_selected->setEnabled(ui_->btn_write_back->isEnabled() && !selected_names().isEmpty()); });
    // With a different controller, write back stays off, and the selection lambda then keeps
    // "write selected" off too.
    if (snapshot.controller() != DebugControl::controller_name()) {
        // Controller names come from the snapshot file and from the controller: plain text.
        PlainText::set_label(*ui_->lbl_problems,
                             tr("The snapshot belongs to controller '%1', not to '%2': its outputs cannot be written back.")
                                 .arg(snapshot.controller(), DebugControl::controller_name()));
        ui_->lbl_problems->show();
        ui_->btn_write_back->setEnabled(false);
    }
}

SnapshotCompare::~SnapshotCompare() = default;

int SnapshotCompare::difference_count() const
{
    // Counts the rows after filtering, not every IO compared.
    return ui_->tw_diff->rowCount();
}

void SnapshotCompare::show_differences(const IoSnapshot &other, const QString &other_text)
{
    PlainText::set_label(*ui_->lbl_sides, tr("Snapshot: %1\nCompared with: %2").arg(describe(snapshot_, path_), other_text));
    other_ = other;
    fill_table();
}

// Each value as its row shows it, the bytes in its tool tip; with "differences only", the IOs
// whose values differ by more than the tolerance.
void SnapshotCompare::fill_table()
{
    QTableWidget *table = ui_->tw_diff;
    // Sorting stays off while rows are filled, so a row cannot move between insertRow and setItem.
    // It is turned back on after the loop.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    // Until a second snapshot is shown, the table stays empty.
    if (!other_)
        return;
    const bool differences_only = ui_->cbx_differences_only->isChecked();
    const double tolerance = ui_->sbx_tolerance->value();
    const QVector<SnapshotDifference> compared = IoSnapshot::diff(snapshot_, *other_, true);
    for (const SnapshotDifference &d : compared) {
        // Without a panel there are no row settings, and values are shown and compared without
        // them.
        const RowSettings *row = panel_ ? panel_->row_settings(d.name) : nullptr;
        if (differences_only && !IoSnapshot::differs(d.left, d.right, row, tolerance))
            continue;
        const int at = table->rowCount();
        table->insertRow(at);
        const QStringList cells{d.device, d.name, d.output ? tr("output") : tr("input"), IoSnapshot::shown_text(d.left, row),
                                IoSnapshot::shown_text(d.right, row)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Columns 3 and 4 hold the two values: this snapshot's on the left, the other one's on
            // the right.
            if (column >= 3) {
                const QVariant &value = column == 3 ? d.left : d.right;
                if (value.userType() == QMetaType::QByteArray)
                    item->setToolTip(tr("Bytes: %1").arg(IoSnapshot::value_text(value)));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table->setItem(at, column, item);
        }
    }
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
}

QSet<QString> SnapshotCompare::selected_names() const
{
    QSet<QString> names;
    // Column 1 holds the IO name. Being a set, equal names on two devices collapse into one entry.
    for (const QModelIndex &index : ui_->tw_diff->selectionModel()->selectedRows(1))
        names.insert(index.data().toString());
    return names;
}

void SnapshotCompare::on_cbx_differences_only_toggled(bool)
{
    fill_table();
}

void SnapshotCompare::on_sbx_tolerance_valueChanged(double)
{
    fill_table();
}

bool SnapshotCompare::compare_with_live()
{
    // A missing panel and a failed read both end in the same error message.
    const std::optional<IoSnapshot> live = panel_ ? panel_->take_snapshot() : std::nullopt;
    if (!live) {
        MessageBoxes::critical(this, tr("Error"), tr("Error while getting values from Orvo"));
        return false;
    }
    show_differences(*live, tr("the live values of '%1'").arg(live->controller()));
    return true;
}

bool SnapshotCompare::compare_with_file(const QString &path)
{
    try {
        // When load throws, show_differences is not reached, so the earlier comparison stays
        // shown.
        const IoSnapshot other = IoSnapshot::load(path);
        show_differences(other, describe(other, path));
    } catch (const SnapshotError &e) {
        MessageBoxes::critical(this, tr("Error"), e.text());
        return false;
    }
    return true;
}

void SnapshotCompare::on_btn_compare_live_clicked()
{
    compare_with_live();
}

void SnapshotCompare::on_btn_compare_file_clicked()
{
    FileDialogs::Request request;
    request.title = tr("Compare with snapshot");
    request.purpose = QStringLiteral("snapshots");
    request.start_path = QFileInfo(path_).path();
    request.filter = tr("I/O snapshots (*.json);;All files (*)");
    // An empty path means the dialog was cancelled.
    const QString path = FileDialogs::ask(this, request);
    if (!path.isEmpty())
        compare_with_file(path);
}

void SnapshotCompare::on_btn_write_back_clicked()
{
    // The table is refreshed only when at least one output was written.
    if (panel_ && panel_->write_back(snapshot_) > 0)
        compare_with_live();
}

void SnapshotCompare::on_btn_write_selected_clicked()
{
    const QSet<QString> names = selected_names();
    if (panel_ && !names.isEmpty() && panel_->write_back(snapshot_, names) > 0)
        compare_with_live();
}
