/*
 * Window around a TrendBuffer and its TrendPlot. Passes and gaps go into the buffer, each new
 * column is appended to a running recording, and a zero-interval single-shot timer merges redraws
 * into one. The legend tree lists one row per trace in buffer order: rebuild_legend fills its
 * names when traces change, and update_legend fills its value and range columns on each refresh or
 * cursor move. Pausing freezes the view and enables a scroll bar for looking back. After
 * end_connection the values stay, but traces, recording and drops are refused.
 */
#include "watch/TrendWindow.h"

#include "connection/SettingsStore.h"
#include "watch/PlotImage.h"
#include "watch/TrendCsv.h"
#include "watch/TrendDrag.h"
#include "watch/TrendPlot.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_win_trend.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

namespace {

const QString GEOMETRY_KEY = QStringLiteral("trend/geo");
const QString WINDOW_KEY = QStringLiteral("trend/window");
// Time windows offered, in seconds.
const int WINDOWS_S[] = {10, 30, 60, 300, 600, 1800, 3600};
// An index into WINDOWS_S, also used as the combo index, since the items are added in the same
// order.
constexpr int DEFAULT_WINDOW = 2;  // one minute

// A legend text wider than its column (ranges grow as values come in).
bool tree_text_cut(const QTreeWidget &tree, int column, const QString &text)
{
    // A text counts as cut when its width plus this padding exceeds the column; e.g. 100 px of
    // text in a 105 px column is cut.
    constexpr int MARGIN = 12;  // the cell's own padding
    return tree.fontMetrics().horizontalAdvance(text) + MARGIN > tree.header()->sectionSize(column);
}

}  // namespace

std::optional<std::pair<int, QString>> TrendWindow::decode_io(const QMimeData *mime)
{
    // Nothing for a null mime or one without the trend type; otherwise whatever TrendDrag::decode
    // makes of the bytes.
    if (!mime || !mime->hasFormat(QLatin1String(TrendDrag::MIME_TYPE)))
        return std::nullopt;
    return TrendDrag::decode(mime->data(QLatin1String(TrendDrag::MIME_TYPE)));
}

TrendWindow::TrendWindow(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::win_trend>())
{
    ui_->setupUi(this);
    // The plot draws straight from buffer_ and is placed first in the plot layout with stretch 1.
    plot_ = new TrendPlot(buffer_, ui_->wid_plot);
    // With the plot refusing drops, a drop over it falls through to the window's drag handlers.
    plot_->setAcceptDrops(false);
    ui_->vl_plot->insertWidget(0, plot_, 1);
    ui_->splitter->setStretchFactor(0, 3);
    ui_->splitter->setStretchFactor(1, 1);
    // A 70/30 split of the current width, e.g. 1000 px gives 700 and 300; fit_legend may widen the
    // legend later.
    ui_->splitter->setSizes({width() * 7 / 10, width() * 3 / 10});
    // Names fit once when the traces change; the values change every pass and must not make
    // the list measure all its rows again each time.
    ui_->tre_traces->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui_->tre_traces->header()->setStretchLastSection(true);
    ui_->tre_traces->setDragDropMode(QAbstractItemView::NoDragDrop);
    // These names must stay the same length and order as WINDOWS_S, since item i carries
    // WINDOWS_S[i] seconds as its data.
    const QStringList names = {tr("10 s"), tr("30 s"), tr("1 min"), tr("5 min"), tr("10 min"), tr("30 min"), tr("1 h")};
    for (int i = 0; i < names.size(); ++i)
        ui_->cbb_window->addItem(names[i], WINDOWS_S[i]);
    // The setting holds seconds and is looked up by item data; a value no longer offered gives -1
    // and falls back to the default.
    const int stored = ui_->cbb_window->findData(settings().value(WINDOW_KEY, WINDOWS_S[DEFAULT_WINDOW]).toInt());
    ui_->cbb_window->setCurrentIndex(stored >= 0 ? stored : DEFAULT_WINDOW);
    // Seconds to milliseconds, e.g. 60 gives 60000.
    buffer_.set_window_ms(qint64(ui_->cbb_window->currentData().toInt()) * 1000);

    // With interval 0 and single shot, many passes within one turn of the event loop produce a
    // single refresh.
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setSingleShot(true);
    refresh_timer_->setInterval(0);
    connect(refresh_timer_, &QTimer::timeout, this, &TrendWindow::refresh);
    lbl_cursor_ = new QLabel(this);
    lbl_cursor_->setObjectName(QStringLiteral("lbl_cursor"));
    ui_->stat_bar->addPermanentWidget(lbl_cursor_);
    // The mouse's time drives the legend values; no time makes them fall back to the end of the
    // view.
    connect(plot_, &TrendPlot::cursor_moved, this, [this](std::optional<qint64> at) {
        cursor_ = at;
        show_cursor_time();
        update_legend();
    });
    ui_->lbl_ended->hide();
    setup_cursors();
    setup_setup_menu();
    setup_fast_trace();
    restoreGeometry(settings().value(GEOMETRY_KEY).toByteArray());
    set_control_states();
    refresh();
}

TrendWindow::~TrendWindow()
{
    fast_.reset();
    stop_recording();
}

// ------------------------------------------------------------------ traces

bool TrendWindow::add_trace(int position, const IoEntry &entry, const RowSettings &row)
{
    // An ended window takes no more traces.
    if (ended_)
        return false;
    // The recorder's columns are fixed at its start, so the traces stay as they are while
    // recording.
    if (recording()) {
        MessageBoxes::warning(this, tr("Warning"), tr("The traces cannot change while recording. Stop the recording first."));
        return false;
    }
    switch (buffer_.add_trace(position, entry, row)) {
    case TrendBuffer::AddResult::Added:
        break;
    case TrendBuffer::AddResult::AlreadyTraced:
        return false;
    case TrendBuffer::AddResult::Full:
        MessageBoxes::warning(this, tr("Warning"),
                              tr("A trend shows at most %1 traces. Remove one to add '%2'.").arg(TrendBuffer::MAX_TRACES).arg(entry.name));
        return false;
    case TrendBuffer::AddResult::NotNumeric:
        MessageBoxes::warning(this, tr("Warning"),
                              tr("'%1' is shown as text and cannot be plotted. Switch it to a number format to trace it.").arg(entry.name));
        return false;
    }
    // The fast trace restarts over the new set of traces before the legend, buttons and plot
    // follow.
    restart_fast_trace();
    rebuild_legend();
    set_control_states();
    refresh();
    return true;
}

void TrendWindow::take_pass(qint64 time_ms, const ProcessImage &image, const TrendBuffer::SourceOf &source_of)
{
    buffer_.add_pass(time_ms, image, source_of);
    took_column();
    if (buffer_.paused())
        update_scroll_bar();  // more to scroll back over
}

void TrendWindow::take_gap(qint64 time_ms, TrendBuffer::Gap why)
{
    // add_gap may decline the gap; then nothing is recorded or redrawn.
    if (buffer_.add_gap(time_ms, why))
        took_column();
}

void TrendWindow::took_column()
{
    // A failed append has already closed the recorder; stop_recording then updates the label and
    // buttons, and the recorder's error is shown.
    if (recording()) {
        if (!recorder_.append_last(buffer_)) {
            stop_recording();
            MessageBoxes::critical(this, tr("Error"), recorder_.error());
        }
        show_record_size();
    }
    if (!buffer_.paused())
        schedule_refresh();
}

void TrendWindow::took_columns(int added)
{
    // A batch from the fast trace: all `added` new samples go into the file in one write.
    if (recording() && added > 0) {
        if (!recorder_.append_newest(buffer_, added)) {
            stop_recording();
            MessageBoxes::critical(this, tr("Error"), recorder_.error());
        }
        show_record_size();
    }
    // While paused nothing is redrawn, but the scroll range grows.
    if (!buffer_.paused())
        schedule_refresh();
    else
        update_scroll_bar();
}

void TrendWindow::end_connection(qint64 time_ms)
{
    if (ended_)
        return;
    // The fast trace stops first so no batch follows; the Ended gap still reaches the file before
    // the recording stops.
    stop_fast_trace();
    take_gap(time_ms, TrendBuffer::Gap::Ended);
    stop_recording();
    ended_ = true;
    setAcceptDrops(false);
    // The end time as a local time of day.
    const QString at = QLocale().toString(QDateTime::fromMSecsSinceEpoch(time_ms).time(), QLocale::LongFormat);
    setWindowTitle(tr("Trend (ended at %1)").arg(at));
    ui_->lbl_ended->setText(tr("Watching ended at %1. The values until then stay here until this window is closed; "
                               "export them to keep them.").arg(at));
    ui_->lbl_ended->show();
    // A grey canvas marks an ended trend.
    plot_->setCanvasBackground(QColor(0xee, 0xee, 0xee));
    set_control_states();
    refresh();
}

void TrendWindow::on_btn_remove_clicked()
{
    QVector<int> chosen;
    for (QTreeWidgetItem *item : ui_->tre_traces->selectedItems())
        chosen.append(ui_->tre_traces->indexOfTopLevelItem(item));
    // Removing from the highest index down keeps the indexes still to remove valid; e.g. rows 1
    // and 3 remove 3, then 1.
    std::sort(chosen.begin(), chosen.end(), std::greater<int>());
    for (int trace : qAsConst(chosen))
        buffer_.remove_trace(trace);
    restart_fast_trace();
    rebuild_legend();
    set_control_states();
    refresh();
}

void TrendWindow::on_btn_clear_clicked()
{
    // The fast trace stops before the buffer is emptied and is not restarted.
    stop_fast_trace();
    buffer_.clear();
    rebuild_legend();
    set_control_states();
    refresh();
}

// ------------------------------------------------------------------ view

void TrendWindow::on_cbb_window_currentIndexChanged(int index)
{
    // The index is -1 when the combo is emptied.
    if (index < 0)
        return;
    buffer_.set_window_ms(qint64(ui_->cbb_window->itemData(index).toInt()) * 1000);
    // Stored in seconds, the form the constructor looks up.
    settings().setValue(WINDOW_KEY, ui_->cbb_window->itemData(index).toInt());
    update_scroll_bar();
    refresh();
}

void TrendWindow::on_btn_pause_clicked()
{
    buffer_.set_paused(!buffer_.paused());
    ui_->btn_pause->setText(buffer_.paused() ? tr("&Resume") : tr("&Pause"));
    update_scroll_bar();
    refresh();
}

// The bar's right end is the moment of pausing; moving left looks back.
void TrendWindow::update_scroll_bar()
{
    // Whole seconds, truncated; e.g. 125400 ms gives 125.
    const int max_s = int(buffer_.max_scroll_back_ms() / 1000);
    // Blocked so that setValue does not run on_hsb_scroll_valueChanged, which would write the
    // rounded value back into the buffer.
    QSignalBlocker block(ui_->hsb_scroll);
    ui_->hsb_scroll->setEnabled(buffer_.paused() && max_s > 0);
    ui_->hsb_scroll->setRange(0, max_s);
    // A page is one time window, at least 1 s.
    ui_->hsb_scroll->setPageStep(int(std::max<qint64>(1, buffer_.window_ms() / 1000)));
    // The value is inverted, so the right end means no look-back; e.g. max 125 with 30 s back
    // gives 95.
    ui_->hsb_scroll->setValue(max_s - int(buffer_.scroll_back_ms() / 1000));
}

void TrendWindow::on_hsb_scroll_valueChanged(int value)
{
    // The inverse of update_scroll_bar: value 95 of 125 gives 30000 ms back.
    buffer_.set_scroll_back_ms(qint64(ui_->hsb_scroll->maximum() - value) * 1000);
    refresh();
}

void TrendWindow::schedule_refresh()
{
    // A hidden window does not redraw; showEvent catches up.
    if (isVisible() && !refresh_timer_->isActive())
        refresh_timer_->start();
}

void TrendWindow::refresh()
{
    plot_->refresh();
    update_legend();
}

void TrendWindow::rebuild_legend()
{
    fill_trigger_ios();
    ui_->tre_traces->clear();
    for (int i = 0; i < buffer_.trace_count(); ++i) {
        auto *item = new QTreeWidgetItem(ui_->tre_traces);
        item->setText(0, buffer_.trace(i).entry.name);
        // The swatch uses the plot's colour for the same index, so the legend rows must stay in
        // buffer order.
        QPixmap swatch(12, 12);
        swatch.fill(TrendPlot::colour(i));
        item->setIcon(0, QIcon(swatch));
        item->setToolTip(0, trace_tool_tip(i));
    }
    update_legend();
    fit_legend();
}

// Every column of the legend whole: the pane widens at the plot's cost when its texts need it.
void TrendWindow::fit_legend()
{
    QTreeWidget *tree = ui_->tre_traces;
    // The need is the frame on both sides, the scroll bar and each column's content width.
    int need = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < tree->columnCount(); ++column) {
        tree->resizeColumnToContents(column);
        need += tree->header()->sectionSize(column);
    }
    const QList<int> sizes = ui_->splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The legend only widens, and only when the plot keeps its minimum width; e.g. total 1000 with
    // need 400 gives 600 and 400, but need 700 is skipped since 1000 − 320 = 680.
    if (total > 0 && sizes.value(1) < need && need < total - plot_->minimumSizeHint().width())
        ui_->splitter->setSizes({total - need, need});
}

void TrendWindow::show_cursor_time()
{
    if (!cursor_) {
        lbl_cursor_->clear();
        return;
    }
    // Milliseconds since the epoch in local time, shown as a short date and a time with
    // milliseconds.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*cursor_);
    lbl_cursor_->setText(tr("Cursor: %1 %2").arg(QLocale().toString(at.date(), QLocale::ShortFormat),
                                                 at.toString(QStringLiteral("HH:mm:ss.zzz"))));
}

// Values at the cursor, or at the end of the view while the mouse is elsewhere.
void TrendWindow::update_legend()
{
    const auto [begin, end] = buffer_.visible_range();
    const qint64 at = cursor_.value_or(end);
    bool widen = false;
    // Stops at the shorter of the buffer's traces and the tree's rows.
    for (int i = 0; i < buffer_.trace_count() && i < ui_->tre_traces->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui_->tre_traces->topLevelItem(i);
        const auto range = buffer_.range_in(i, begin, end);
        const QString value = buffer_.text_at(i, at);
        // The span stays empty when range_in gives nothing.
        const QString span = range ? QStringLiteral("%1 … %2").arg(QLocale().toString(range->first), QLocale().toString(range->second))
                                   : QString();
        // Only a changed text is set, so unchanged rows cause no update.
        if (item->text(1) != value)
            item->setText(1, value);
        if (item->text(2) != span)
            item->setText(2, span);
        widen |= tree_text_cut(*ui_->tre_traces, 1, value) || tree_text_cut(*ui_->tre_traces, 2, span);
    }
    // The columns are measured again only when a text is cut.
    if (widen)
        fit_legend();
    update_cursor_readings();
}

void TrendWindow::set_control_states()
{
    const bool rec = recording();
    ui_->btn_remove->setEnabled(!rec && !ended_ && has_traces());
    ui_->btn_clear->setEnabled(!rec && !ended_ && has_traces());
    ui_->btn_export->setEnabled(has_traces());
    ui_->btn_image->setEnabled(has_traces());
    ui_->btn_record->setEnabled(rec || (!ended_ && has_traces()));
    ui_->btn_record->setText(rec ? tr("Stop recor&ding") : tr("Record to &file..."));
    // Enabled to stop a running fast trace, or to start one when not ended, with traces and a fast
    // target.
    ui_->btn_fast->setEnabled(fast_tracing() || (!ended_ && has_traces() && fast_target_));
    ui_->btn_trigger->setEnabled(trigger_armed() || (!ended_ && has_traces() && fast_target_));
    {
        // Blocked so that setChecked does not run the button's toggle handler.
        QSignalBlocker block_trigger(ui_->btn_trigger);
        ui_->btn_trigger->setChecked(trigger_armed());
    }
    QSignalBlocker block(ui_->btn_fast);
    ui_->btn_fast->setChecked(fast_tracing());
    set_setup_states();
}

// ------------------------------------------------------------------ files

// Asks for a CSV file to write, suggesting `prefix` and the time as its name.
QString TrendWindow::ask_csv_path(const QString &title, const QString &prefix)
{
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = title;
    request.purpose = QStringLiteral("trend");
    // Suggested name: the prefix, a dash, then the current time as yyyyMMdd-HHmmss.
    request.start_path = QStringLiteral("%1-%2.csv").arg(prefix, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    request.filter = tr("CSV files (*.csv)");
    request.suffix = QStringLiteral("csv");
    return FileDialogs::ask(this, request);
}

void TrendWindow::on_btn_export_clicked()
{
    const QString path = ask_csv_path(tr("Export CSV"), QStringLiteral("trend"));
    // With an empty path nothing is written.
    if (path.isEmpty())
        return;
    // An empty error means the export succeeded.
    const QString error = TrendCsv::export_to(buffer_, path);
    if (!error.isEmpty())
        MessageBoxes::critical(this, tr("Error"), error);
    else
        ui_->stat_bar->showMessage(tr("%n value line(s) exported.", nullptr, buffer_.sample_count()), 5000);
}

void TrendWindow::on_btn_record_clicked()
{
    // The same button starts and stops the recording.
    if (recording()) {
        stop_recording();
        return;
    }
    const QString path = ask_csv_path(tr("Record to file"), QStringLiteral("record"));
    if (!path.isEmpty())
        start_recording(path);
}

void TrendWindow::on_btn_image_clicked()
{
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = tr("Export image");
    request.purpose = QStringLiteral("trend");
    request.start_path = QStringLiteral("trend-%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    request.filter = tr("PNG images (*.png);;SVG images (*.svg)");
    request.suffix = QStringLiteral("png");
    const QString path = FileDialogs::ask(this, request);
    if (!path.isEmpty())
        export_image(path);
}

bool TrendWindow::export_image(const QString &path)
{
    const QString error = PlotImage::save(*plot_, path);
    if (!error.isEmpty()) {
        MessageBoxes::critical(this, tr("Error"), tr("The image could not be saved to %1: %2").arg(path, error));
        return false;
    }
    ui_->stat_bar->showMessage(tr("Image saved to %1.").arg(path), 5000);
    return true;
}

bool TrendWindow::start_recording(const QString &path)
{
    // Without traces no file is created.
    if (!has_traces())
        return false;
    const bool started = recorder_.start(path, buffer_);
    if (!started)
        MessageBoxes::critical(this, tr("Error"), recorder_.error());
    // The recorder keeps the path even when opening fails, so the label then reads as recorded.
    show_record_size();
    set_control_states();
    return started;
}

void TrendWindow::stop_recording()
{
    recorder_.stop();
    // The label and buttons are touched only while ui_ holds the form.
    if (ui_) {
        show_record_size();
        set_control_states();
    }
}

QString TrendWindow::recording_size_text() const
{
    return ui_->lbl_record->text();
}

void TrendWindow::show_record_size()
{
    // No path means nothing was ever recorded, so the label stays empty.
    if (recorder_.path().isEmpty()) {
        ui_->lbl_record->clear();
        return;
    }
    const QString size = QLocale().formattedDataSize(recorder_.size());
    ui_->lbl_record->setText(recording() ? tr("Recording: %1").arg(size) : tr("Recorded: %1").arg(size));
    ui_->lbl_record->setToolTip(PlainText::tool_tip(recorder_.path()));
}

// ------------------------------------------------------------------ window

void TrendWindow::closeEvent(QCloseEvent *event)
{
    // Closing stops the fast trace and the recording before the geometry is saved.
    stop_fast_trace();
    stop_recording();
    settings().setValue(GEOMETRY_KEY, saveGeometry());
    QMainWindow::closeEvent(event);
}

// Passes while hidden only collected values; the plot catches up.
void TrendWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    refresh();
    // The splitter's sizes are only meaningful once the window is shown.
    fit_legend();
}

void TrendWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry a decodable IO are accepted.
    if (decode_io(event->mimeData()))
        event->acceptProposedAction();
}

void TrendWindow::dropEvent(QDropEvent *event)
{
    const auto io = decode_io(event->mimeData());
    if (!io)
        return;
    event->acceptProposedAction();
    // Nothing is added here; the signal hands on the device position and IO name.
    emit trace_requested(io->first, io->second);
}
