#include "watch/SnapshotCompare.h"

#include "watch/DebugControl.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_diag_snapshotcompare.h"

#include <QFileInfo>
#include <QLocale>

namespace {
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
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->lbl_problems->hide();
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
    return ui_->tw_diff->rowCount();
}

void SnapshotCompare::show_differences(const IoSnapshot &other, const QString &other_text)
{
    PlainText::set_label(*ui_->lbl_sides, tr("Snapshot: %1\nCompared with: %2").arg(describe(snapshot_, path_), other_text));
    const QVector<SnapshotDifference> differences = IoSnapshot::diff(snapshot_, other);
    QTableWidget *table = ui_->tw_diff;
    table->setSortingEnabled(false);
    table->setRowCount(differences.size());
    for (int row = 0; row < differences.size(); ++row) {
        const SnapshotDifference &d = differences[row];
        const QStringList cells{d.device, d.name, d.output ? tr("output") : tr("input"), IoSnapshot::value_text(d.left),
                                IoSnapshot::value_text(d.right)};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
}

bool SnapshotCompare::compare_with_live()
{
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
    request.start_path = QFileInfo(path_).path();
    request.filter = tr("I/O snapshots (*.json);;All files (*)");
    const QString path = FileDialogs::ask(this, request);
    if (!path.isEmpty())
        compare_with_file(path);
}

void SnapshotCompare::on_btn_write_back_clicked()
{
    if (panel_ && panel_->write_back(snapshot_) > 0)
        compare_with_live();
}
