// The trend window's trigger: the fast trace's columns go through it, and the plot shows the
// newest capture, paused, rather than the running values.
#include "watch/TrendWindow.h"

#include "widgets/MessageBoxes.h"

#include "ui_win_trend.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>

void TrendWindow::fill_trigger_ios()
{
    const int chosen = ui_->cbb_trigger_io->currentIndex();
    // Blocked so clearing and refilling send no index changes; the earlier choice is kept, clamped
    // to the traces: index 4 with 3 traces becomes 2.
    QSignalBlocker block(ui_->cbb_trigger_io);
    ui_->cbb_trigger_io->clear();
    for (int i = 0; i < buffer_.trace_count(); ++i)
        ui_->cbb_trigger_io->addItem(buffer_.trace(i).entry.name);
    ui_->cbb_trigger_io->setCurrentIndex(std::clamp(chosen, 0, buffer_.trace_count() - 1));
}

TraceTrigger::Setup TrendWindow::trigger_setup() const
{
    TraceTrigger::Setup setup;
    // An empty combo gives −1, taken as trace 0; the condition is clamped to the four values 0 to
    // 3.
    setup.trace = std::max(0, ui_->cbb_trigger_io->currentIndex());
    setup.condition = TraceTrigger::Condition(std::clamp(ui_->cbb_trigger_condition->currentIndex(), 0, 3));
    setup.level = ui_->sbx_trigger_level->value();
    setup.pre_ms = ui_->sbx_trigger_pre->value();
    setup.length_ms = ui_->sbx_trigger_length->value();
    setup.repeat = ui_->cbx_trigger_repeat->isChecked();
    return setup;
}

void TrendWindow::set_trigger_setup(const TraceTrigger::Setup &setup)
{
    // An index past the combo's items leaves the choice as it is.
    if (setup.trace < ui_->cbb_trigger_io->count())
        ui_->cbb_trigger_io->setCurrentIndex(setup.trace);
    ui_->cbb_trigger_condition->setCurrentIndex(int(setup.condition));
    ui_->sbx_trigger_level->setValue(setup.level);
    ui_->sbx_trigger_pre->setValue(int(setup.pre_ms));
    ui_->sbx_trigger_length->setValue(int(setup.length_ms));
    ui_->cbx_trigger_repeat->setChecked(setup.repeat);
}

bool TrendWindow::arm_trigger()
{
    if (!has_traces() || ended_ || !fast_target_)
        return false;
    // Arming starts the fast trace when it is not running; failing that, nothing is armed.
    if (!fast_ && !start_fast_trace())
        return false;
    trigger_.emplace(trigger_setup());
    captures_ = 0;
    lbl_trigger_state_->setText(tr("Waiting for the trigger..."));
    set_control_states();
    return true;
}

void TrendWindow::disarm_trigger()
{
    if (!trigger_)
        return;
    trigger_.reset();
    // After captures, the label keeps the last capture's text; otherwise it is cleared.
    lbl_trigger_state_->setText(captures_ > 0 ? lbl_trigger_state_->text() : QString());
    set_control_states();
}

void TrendWindow::feed_trigger(const std::vector<TrendBuffer::Column> &columns)
{
    std::optional<TraceTrigger::Capture> newest;
    // Each column goes through the trigger; when it reports captures, all are taken and only the
    // newest is kept.
    for (const TrendBuffer::Column &column : columns)
        if (trigger_->feed(column))
            for (TraceTrigger::Capture &capture : trigger_->take())
                newest = std::move(capture);
    if (!newest)
        return;
    ++captures_;
    // The capture, from its end, held still.
    buffer_.set_paused(false);
    buffer_.clear_samples();
    buffer_.add_columns(newest->columns, fast_->plan());
    buffer_.set_paused(true);
    ui_->btn_pause->setText(tr("&Resume"));
    // A recording gets the whole capture; a failed write stops the recording with the recorder's
    // error.
    if (recording() && !recorder_.append_newest(buffer_, buffer_.sample_count())) {
        stop_recording();
        MessageBoxes::critical(this, tr("Error"), recorder_.error());
    }
    const QString at = QLocale().toString(QDateTime::fromMSecsSinceEpoch(newest->trigger_ms).time(), QLocale::LongFormat);
    lbl_trigger_state_->setText(tr("Captured at %1 (%n capture(s))", nullptr, captures_).arg(at));
    // A finished trigger stops the fast trace; stop_fast_trace still sees the trigger armed, so it
    // adds neither columns nor a gap.
    if (trigger_->state() == TraceTrigger::State::Done)
        stop_fast_trace();  // a single capture: the plot keeps it
    update_scroll_bar();
    refresh();
}

void TrendWindow::on_btn_trigger_toggled(bool on)
{
    // When arming fails, the control states are set again so the button matches the actual state.
    if (on && !arm_trigger())
        set_control_states();
    if (!on)
        disarm_trigger();
}
