// The trend window's saved trace setups: the IOs by name with their formats and Y ranges, the
// time window and the trigger, written to and read from a file. A setup whose IOs are gone from
// the configuration traces the others and names the missing ones.
#include "watch/TrendWindow.h"

#include "watch/TrendPlot.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include "ui_win_trend.h"

#include <QComboBox>
#include <QMenu>

void TrendWindow::set_setup_resolver(SetupResolver resolver)
{
    // The load action depends on a resolver, so the control states follow.
    resolve_setup_io_ = std::move(resolver);
    set_control_states();
}

TraceSetup TrendWindow::setup() const
{
    TraceSetup setup;
    for (int i = 0; i < buffer_.trace_count(); ++i) {
        const TrendBuffer::Trace &trace = buffer_.trace(i);
        setup.ios.append({trace.position, trace.entry.name, trace.row.format, trace.y_range});
    }
    // Whole seconds, truncated: 90500 ms saves as 90.
    setup.window_s = buffer_.window_ms() / 1000;
    if (has_traces()) {
        const TraceTrigger::Setup trigger = trigger_setup();
        // The trigger index is capped at the last trace: index 5 with 3 traces saves as 2.
        setup.trigger = TraceSetup::Trigger{std::min(trigger.trace, buffer_.trace_count() - 1), trigger.condition, trigger.level,
                                            trigger.pre_ms, trigger.length_ms, trigger.repeat};
    }
    return setup;
}

bool TrendWindow::apply_setup(const TraceSetup &setup)
{
    // Ended or no resolver fails silently; a recording gets a message; held samples need the
    // user's consent.
    if (ended_ || !resolve_setup_io_)
        return false;
    if (recording()) {
        MessageBoxes::warning(this, tr("Warning"), tr("The traces cannot change while recording. Stop the recording first."));
        return false;
    }
    if (buffer_.sample_count() > 0
        && !MessageBoxes::question(this, tr("Question"), tr("The setup replaces the traces and the values they hold. Load it?")))
        return false;
    // The fast reader works from the old plan, so it stops before the buffer is cleared and starts
    // again after the traces are rebuilt.
    const bool was_fast = fast_tracing();
    stop_fast_trace();
    buffer_.clear();
    QStringList missing;
    std::optional<int> trigger_trace;
    for (int i = 0; i < setup.ios.size(); ++i) {
        const TraceSetup::Io &io = setup.ios[i];
        const auto found = resolve_setup_io_(io);
        // Missing when the resolver finds nothing or finds the IO without an entry or a row.
        if (!found || !found->second.entry || !found->second.row) {
            missing << tr("%1 (device %2)").arg(io.name).arg(io.device);
            continue;
        }
        // Any result other than Added is reported as a text row.
        if (buffer_.add_trace(found->first, *found->second.entry, *found->second.row) != TrendBuffer::AddResult::Added) {
            missing << tr("%1 (shown as text, which cannot be plotted)").arg(io.name);
            continue;
        }
        buffer_.set_y_range(buffer_.trace_count() - 1, io.y_range);
        // The setup's trigger names an IO by its place in the setup; it maps to the buffer index
        // after skipped ones. With IO 0 missing, trigger IO 2 becomes trace 1.
        if (setup.trigger && setup.trigger->io == i)
            trigger_trace = buffer_.trace_count() - 1;
    }
    // The offered time window that holds the setup's, or the longest.
    int window = ui_->cbb_window->count() - 1;
    // The lowest index whose seconds reach the setup's wins: offered 60, 300, 900 with 120 picks
    // 300; with 1200 none fits and the last item stays.
    for (int i = ui_->cbb_window->count() - 1; i >= 0; --i)
        if (ui_->cbb_window->itemData(i).toInt() >= setup.window_s)
            window = i;
    ui_->cbb_window->setCurrentIndex(window);
    if (was_fast)
        start_fast_trace();
    rebuild_legend();
    // A trigger whose IO was not found leaves the trigger controls as they were.
    if (setup.trigger && trigger_trace)
        set_trigger_setup({*trigger_trace, setup.trigger->condition, setup.trigger->level, setup.trigger->pre_ms,
                           setup.trigger->length_ms, setup.trigger->repeat});
    set_control_states();
    refresh();
    if (!missing.isEmpty()) {
        QString text = tr("%n I/O(s) of the setup are not in the configuration now and are not traced:", nullptr, int(missing.size()));
        text += QLatin1Char('\n') + missing.join(QLatin1Char('\n'));
        if (setup.trigger && !trigger_trace)
            text += QStringLiteral("\n\n") + tr("The trigger watched one of them and was left as it was.");
        MessageBoxes::warning(this, tr("Warning"), text);
    }
    return true;
}

bool TrendWindow::save_setup(const QString &path)
{
    try {
        setup().save(path);
    } catch (const TraceSetupError &e) {
        MessageBoxes::critical(this, tr("Error"), e.text());
        return false;
    }
    // Shown in the status bar for 5000 ms.
    ui_->stat_bar->showMessage(tr("Setup saved to %1.").arg(path), 5000);
    return true;
}

// Read errors are reported with the path; otherwise the result is that of apply_setup.
bool TrendWindow::load_setup(const QString &path)
{
    TraceSetup loaded;
    try {
        loaded = TraceSetup::load(path);
    } catch (const TraceSetupError &e) {
        MessageBoxes::critical(this, tr("Error"), tr("The trace setup %1 cannot be loaded: %2").arg(path, e.text()));
        return false;
    }
    return apply_setup(loaded);
}

// Callers treat an empty path as nothing chosen.
QString TrendWindow::ask_setup_path(bool save)
{
    FileDialogs::Request request;
    request.mode = save ? FileDialogs::Request::Mode::Save : FileDialogs::Request::Mode::Open;
    request.title = save ? tr("Save trace setup") : tr("Load trace setup");
    request.purpose = QStringLiteral("trace_setups");
    request.start_path = save ? QStringLiteral("trace-setup.json") : QString();
    request.filter = tr("Trace setups (*.json);;All files (*)");
    request.suffix = QStringLiteral("json");
    return FileDialogs::ask(this, request);
}

void TrendWindow::set_setup_states()
{
    // Saving needs traces; loading needs no recording, an open window and a resolver.
    act_setup_save_->setEnabled(has_traces());
    act_setup_load_->setEnabled(!recording() && !ended_ && resolve_setup_io_);
}

void TrendWindow::setup_setup_menu()
{
    auto *menu = new QMenu(ui_->btn_setup);
    act_setup_save_ = menu->addAction(tr("&Save setup..."));
    act_setup_save_->setObjectName(QStringLiteral("act_setup_save"));
    act_setup_load_ = menu->addAction(tr("&Load setup..."));
    act_setup_load_->setObjectName(QStringLiteral("act_setup_load"));
    ui_->btn_setup->setMenu(menu);
    connect(act_setup_save_, &QAction::triggered, this, [this] {
        const QString path = ask_setup_path(true);
        if (!path.isEmpty())
            save_setup(path);
    });
    connect(act_setup_load_, &QAction::triggered, this, [this] {
        const QString path = ask_setup_path(false);
        if (!path.isEmpty())
            load_setup(path);
    });
}
