// The trend window's fast trace: the image server's reader in place of the watch passes.
#include "watch/TrendWindow.h"

#include "watch/TrendPlot.h"
#include "widgets/MessageBoxes.h"

#include "ui_win_trend.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace {

// How often the GUI thread takes the reader's columns and redraws: often enough to look live,
// seldom enough that drawing thousands of samples a second leaves the window responsive.
constexpr int TAKE_INTERVAL_MS = 100;

// Where the reader reads, for the status bar and the messages.
QString where_of(const FastTraceReader::Target &target)
{
    // A target marked open is reached through the SSH tunnel, and the text says so; otherwise it
    // is the bare host and port.
    if (target.open)
        return TrendWindow::tr("%1:%2 through the SSH tunnel").arg(target.host).arg(target.port);
    return QStringLiteral("%1:%2").arg(target.host).arg(target.port);
}

}  // namespace

// Creates the take timer and the two permanent status-bar labels; start_fast_trace,
// stop_fast_trace and the trigger code use these pointers, so this has to run before any of them.
void TrendWindow::setup_fast_trace()
{
    fast_timer_ = new QTimer(this);
    fast_timer_->setInterval(TAKE_INTERVAL_MS);
    connect(fast_timer_, &QTimer::timeout, this, &TrendWindow::take_fast_columns);
    lbl_fast_ = new QLabel(this);
    lbl_fast_->setObjectName(QStringLiteral("lbl_fast"));
    lbl_fast_->setTextFormat(Qt::PlainText);
    ui_->stat_bar->addPermanentWidget(lbl_fast_);
    lbl_trigger_state_ = new QLabel(this);
    lbl_trigger_state_->setObjectName(QStringLiteral("lbl_trigger_state"));
    lbl_trigger_state_->setTextFormat(Qt::PlainText);
    ui_->stat_bar->addPermanentWidget(lbl_trigger_state_);
}

// The button's tool tip either explains the fast trace or, with no target, gives the reason it
// cannot be used.
void TrendWindow::set_fast_trace_target(const std::optional<FastTraceReader::Target> &target, const QString &why_not)
{
    fast_target_ = target;
    ui_->btn_fast->setToolTip(target ? tr("Read the whole process image from the controller's image server as fast as it answers, "
                                          "instead of every 200 ms.")
                                     : why_not);
    set_control_states();
}

bool TrendWindow::start_fast_trace()
{
    // A second call while a reader runs returns true and builds no new reader; ended, no target
    // and no traces return false.
    if (fast_ || ended_ || !fast_target_ || !has_traces())
        return fast_ != nullptr;
    // A trigger leaves the buffer paused on its capture; the new run unpauses it so the plot moves
    // with the reads again.
    if (captures_ > 0 && buffer_.paused()) {
        // After a trigger's capture the plot runs again.
        buffer_.set_paused(false);
        ui_->btn_pause->setText(tr("&Pause"));
        update_scroll_bar();
    }
    captures_ = 0;
    // The reader gets the trace plan as it is now; a later change to the traces needs
    // restart_fast_trace.
    fast_ = std::make_unique<FastTraceReader>(*fast_target_, buffer_.plan());
    // Queued, so the failure is handled later on the GUI thread, when this reader may already be
    // replaced; fast_trace_failed checks the sender for that reason.
    connect(fast_.get(), &FastTraceReader::failed, this, &TrendWindow::fast_trace_failed, Qt::QueuedConnection);
    buffer_.set_sample_limit(TrendBuffer::MAX_FAST_SAMPLES);
    // The rate counters start from zero reads now, so the first rate shown covers the time since
    // the start.
    fast_reads_shown_ = 0;
    fast_rate_since_ = QDateTime::currentMSecsSinceEpoch();
    lbl_fast_->setText(tr("Fast trace: connecting to %1...").arg(where_of(*fast_target_)));
    fast_->start();
    fast_timer_->start();
    set_control_states();
    return true;
}

void TrendWindow::stop_fast_trace()
{
    if (!fast_)
        return;
    // A trigger's plot shows its capture, not what came after it.
    const bool triggered = trigger_armed() || captures_ > 0;
    disarm_trigger();
    fast_timer_->stop();
    fast_->stop();
    // Without a trigger, the reads that arrived since the last timer tick are added before the
    // reader goes; with one, they are dropped so the capture stays on the plot.
    if (!triggered)
        take_fast_columns();
    fast_.reset();
    // The passes come back: the time between is a gap, not a line.
    if (!triggered)
        take_gap(QDateTime::currentMSecsSinceEpoch(), TrendBuffer::Gap::Paused);
    lbl_fast_->clear();
    set_control_states();
}

void TrendWindow::restart_fast_trace()
{
    if (!fast_)
        return;
    // Unlike stop_fast_trace, this always keeps the last columns and adds no gap, since the trace
    // goes straight on with the new plan.
    disarm_trigger();  // it named a trace by its place, which may have changed
    fast_timer_->stop();
    fast_->stop();
    take_fast_columns();
    fast_.reset();
    start_fast_trace();
}

void TrendWindow::take_fast_columns()
{
    if (!fast_)
        return;
    const std::vector<TrendBuffer::Column> columns = fast_->take();
    // While armed, columns go only to the trigger, not into the buffer.
    if (trigger_) {
        feed_trigger(columns);
        show_fast_rate();
        return;
    }
    if (!columns.empty())
        took_columns(buffer_.add_columns(columns, fast_->plan()));
    show_fast_rate();
}

void TrendWindow::show_fast_rate()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The rate updates at most once a second. For example, 7400 reads now, 5000 last shown, 1200
    // ms since: (7400 − 5000) × 1000 / 1200 = 2000 samples/s.
    if (!fast_ || now - fast_rate_since_ < 1000)
        return;
    const quint64 reads = fast_->reads();
    // The timestamp is not moved here, so the first real rate counts from the start.
    if (reads == 0)
        return;  // still connecting
    const double rate = double(reads - fast_reads_shown_) * 1000.0 / double(now - fast_rate_since_);
    fast_reads_shown_ = reads;
    fast_rate_since_ = now;
    lbl_fast_->setText(tr("Fast trace: %1 samples/s").arg(QLocale().toString(rate, 'f', 0)));
}

void TrendWindow::fast_trace_failed(ImageServerError::Kind kind, const QString &detail)
{
    if (!fast_ || sender() != fast_.get())
        return;  // a reader already replaced
    const QString where = where_of(*fast_target_);
    stop_fast_trace();
    QString why;
    switch (kind) {
    // Unreachable gets its own message, without the "stopped" wording; Cancelled shows nothing.
    case ImageServerError::Kind::Unreachable:
        MessageBoxes::warning(this, tr("Warning"),
                              tr("The image server of the controller (%1) cannot be reached: %2\n"
                                 "The trend goes on with the values of the watch mode every 200 ms.").arg(where, detail));
        return;
    case ImageServerError::Kind::Timeout:
        why = tr("The image server did not answer in time.");
        break;
    case ImageServerError::Kind::Dropped:
        why = tr("The image server closed the connection.");
        break;
    case ImageServerError::Kind::Garbage:
        why = tr("The image server sent an answer that does not fit the protocol.");
        break;
    case ImageServerError::Kind::ConfigChanged:
        why = tr("The controller's configuration changed; the traced I/Os may have moved.");
        break;
    case ImageServerError::Kind::Cancelled:
        return;
    }
    MessageBoxes::warning(this, tr("Warning"),
                          tr("Fast trace from %1 stopped: %2 (%3)\nThe trend goes on with the values of the watch mode every 200 ms.")
                              .arg(where, why, detail));
}

void TrendWindow::on_btn_fast_toggled(bool on)
{
    if (on)
        start_fast_trace();
    else
        stop_fast_trace();
    set_control_states();
}
