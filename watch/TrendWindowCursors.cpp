// The trend window's measuring cursors and lane scales: what every trace reads at A and at B and
// the difference, in the legend's columns, the time between them above it, and a trace's Y
// range fixed from the legend's menu.
#include "watch/TrendWindow.h"

#include "watch/TraceRangeDialog.h"
#include "watch/TrendLaneScale.h"
#include "watch/TrendPlot.h"

#include "ui_win_trend.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>

namespace {

constexpr int COLUMN_A = 3, COLUMN_B = 4, COLUMN_DELTA = 5;

QString time_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

}  // namespace

void TrendWindow::setup_cursors()
{
    connect(plot_, &TrendPlot::cursors_changed, this, &TrendWindow::update_cursor_readings);
    ui_->tre_traces->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->tre_traces, &QWidget::customContextMenuRequested, this, &TrendWindow::show_trace_menu);
    update_cursor_readings();
}

void TrendWindow::on_btn_cursors_clear_clicked()
{
    plot_->clear_cursors();
}

void TrendWindow::update_cursor_readings()
{
    const TrendCursors &cursors = plot_->cursors();
    QTreeWidget *tree = ui_->tre_traces;
    ui_->btn_cursors_clear->setEnabled(cursors.any());
    ui_->lbl_cursors->setEnabled(cursors.any());  // the hint greyed, the times plain
    if (!cursors.any()) {
        ui_->lbl_cursors->setText(tr("Click the plot to place cursor A, right-click (or Shift+click) for cursor B."));
    } else {
        QStringList parts;
        if (const auto a = cursors.at(TrendCursors::Which::A))
            parts << tr("A: %1").arg(time_text(*a));
        if (const auto b = cursors.at(TrendCursors::Which::B))
            parts << tr("B: %1").arg(time_text(*b));
        if (const auto delta = cursors.delta_ms()) {
            QString span = tr("Δt: %1").arg(TrendCursors::duration_text(*delta));
            if (*delta != 0)
                span += QLatin1Char(' ') + tr("(%1 Hz)").arg(QLocale().toString(1000.0 / double(std::abs(*delta)), 'g', 4));
            parts << span;
        }
        ui_->lbl_cursors->setText(parts.join(QStringLiteral("   ")));
    }
    // A column shows only while its cursor is set, so that the legend stays narrow without them.
    const bool widths_change = tree->isColumnHidden(COLUMN_A) == bool(cursors.at(TrendCursors::Which::A))
                               || tree->isColumnHidden(COLUMN_B) == bool(cursors.at(TrendCursors::Which::B))
                               || tree->isColumnHidden(COLUMN_DELTA) == bool(cursors.delta_ms());
    tree->setColumnHidden(COLUMN_A, !cursors.at(TrendCursors::Which::A));
    tree->setColumnHidden(COLUMN_B, !cursors.at(TrendCursors::Which::B));
    tree->setColumnHidden(COLUMN_DELTA, !cursors.delta_ms());
    for (int i = 0; i < buffer_.trace_count() && i < tree->topLevelItemCount(); ++i) {
        const TrendCursors::Row row = cursors.row(buffer_, i);
        QTreeWidgetItem *item = tree->topLevelItem(i);
        const std::pair<int, const TrendCursors::Reading *> cells[] = {{COLUMN_A, &row.a}, {COLUMN_B, &row.b}};
        for (const auto &[column, reading] : cells) {
            item->setText(column, reading->text);
            // "gap" and "no value" greyed, apart from values.
            item->setForeground(column, tree->palette().brush(reading->state == TrendCursors::Reading::State::Value ? QPalette::Active
                                                                                                                    : QPalette::Disabled,
                                                              QPalette::Text));
        }
        item->setText(COLUMN_DELTA, row.delta);
    }
    if (widths_change)
        fit_legend();
}

// ------------------------------------------------------------------ Y ranges

void TrendWindow::show_trace_menu(const QPoint &at)
{
    QTreeWidgetItem *item = ui_->tre_traces->itemAt(at);
    if (!item)
        return;
    const int trace = ui_->tre_traces->indexOfTopLevelItem(item);
    if (trace < 0 || trace >= buffer_.trace_count())
        return;
    const bool bit = buffer_.trace(trace).entry.is_bit();
    QMenu menu(this);
    QAction *fixed = menu.addAction(tr("&Fixed Y range..."));
    QAction *automatic = menu.addAction(tr("&Automatic Y range"));
    fixed->setEnabled(!bit);  // a bit's lane is always 0 to 1
    automatic->setCheckable(true);
    automatic->setChecked(!buffer_.trace(trace).y_range);
    automatic->setEnabled(!bit);
    QAction *chosen = menu.exec(ui_->tre_traces->viewport()->mapToGlobal(at));
    if (chosen == fixed)
        ask_y_range(trace);
    else if (chosen == automatic && buffer_.set_y_range(trace, std::nullopt))
        refresh();
}

void TrendWindow::ask_y_range(int trace)
{
    const auto [begin, end] = buffer_.visible_range();
    const auto [low, high] = TrendLaneScale::range(buffer_, trace, begin, end);
    const TrendBuffer::Trace &t = buffer_.trace(trace);
    TraceRangeDialog dialog(t.entry.name, TrendLaneScale::value_text(t, low), TrendLaneScale::value_text(t, high), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Removing the trace while the dialog was open is not possible: the dialog is modal.
    if (buffer_.set_y_range(trace, dialog.range()))
        refresh();
}
