// The trend window of the watch mode: plots chosen IOs over time from the values the watch
// passes read, with a time window, pause and scroll back, a cursor that shows every trace's
// value, CSV export and a continuous record to a file. IOs arrive through the panel ("Add to
// trend" in a row's menu) or are dragged here from an IO window's name label. Two cursors
// measure times and values between them, every lane has its scale (fixed per trace from the
// legend's menu), and the traces with their settings are saved and loaded as setups.
#pragma once

#include "watch/FastTraceReader.h"
#include "watch/OutsideColumns.h"
#include "watch/TraceSetup.h"
#include "watch/TraceTrigger.h"
#include "watch/TrendBuffer.h"
#include "watch/TrendRecorder.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMimeData;
class QPoint;
class QTimer;
class TrendPlot;

namespace Ui {
class win_trend;
}

class TrendWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(TrendWindow)

public:
    // The position and name of a dragged IO row; nothing for anything else.
    static std::optional<std::pair<int, QString>> decode_io(const QMimeData *mime);

    explicit TrendWindow(QWidget *parent = nullptr);
    ~TrendWindow() override;

    // Adds a trace, or tells the user why not (full, text row, recording). True when added.
    bool add_trace(int position, const IoEntry &entry, const RowSettings &row);
    // One value pass of the watch mode.
    void take_pass(qint64 time_ms, const ProcessImage &image, const TrendBuffer::SourceOf &source_of);
    // A pass that brought no value: the lines end there, and a recording gets a line that says why.
    void take_gap(qint64 time_ms, TrendBuffer::Gap why);
    // The watch mode this trend belongs to has ended (watch button off, disconnect, another
    // connection): the lines end, a recording ends, and the window stays with its history,
    // read-only and greyed, to be looked at and exported.
    void end_connection(qint64 time_ms);
    bool ended() const { return ended_; }
    const TrendBuffer &buffer() const { return buffer_; }
    bool has_traces() const { return !buffer_.isEmpty(); }
    TrendPlot *plot() const { return plot_; }

    // Starts recording to the file (the user's choice in the dialog); false with a message.
    bool start_recording(const QString &path);
    // Saves the plot as shown, PNG or SVG by the suffix; false with a message.
    bool export_image(const QString &path);
    void stop_recording();
    bool recording() const { return recorder_.recording(); }
    QString recording_size_text() const;

    // ---- fast trace (the image server instead of the 200 ms passes)
    // Where this connection's image server is; nothing, with the reason the button's tool tip
    // shows, where it cannot be reached.
    void set_fast_trace_target(const std::optional<FastTraceReader::Target> &target, const QString &why_not = {});
    // Starts reading the image server for the traces; false when there is nothing to trace.
    // That it could not connect comes later, as a message, and the passes take over again.
    bool start_fast_trace();
    void stop_fast_trace();
    // While true, the watch passes leave the trend alone.
    bool fast_tracing() const { return fast_ != nullptr; }
    const FastTraceReader *fast_reader() const { return fast_.get(); }

    // ---- trigger (on the fast trace): the plot shows the newest capture only
    TraceTrigger::Setup trigger_setup() const;
    void set_trigger_setup(const TraceTrigger::Setup &setup);
    // Starts the fast trace where needed and waits for the trigger; false when it cannot.
    bool arm_trigger();
    void disarm_trigger();
    bool trigger_armed() const { return trigger_.has_value(); }
    int captures() const { return captures_; }

    // ---- values from outside the watch mode (an MQTT broker), traced by a name of their own;
    // a window holds either these or the watch mode's IOs
    static constexpr int OUTSIDE_POSITION = -1;
    // Adds the trace `key`, whose legend entry tells `source`; false, with a message, when it
    // cannot be added (full, recording, ended).
    bool add_outside_trace(const QString &key, const QString &source);
    bool has_outside_trace(const QString &key) const { return buffer_.index_of(OUTSIDE_POSITION, key) >= 0; }
    // The samples that arrived (others than the traces' are left out), at `now_ms`.
    void take_outside_samples(const QVector<OutsideColumns::Sample> &samples, qint64 now_ms);
    // The source was lost: the lines end with a gap, until values arrive again.
    void take_outside_gap(qint64 time_ms);
    // ---- saved trace setups
    // The IOs, their formats and Y ranges, the time window and the trigger as they are now.
    TraceSetup setup() const;
    // Finds an IO of a loaded setup in the configuration now (by name, on whichever device it
    // is), switched to the setup's format where its row can show that; nothing when it is gone.
    using SetupResolver = std::function<std::optional<std::pair<int, TrendBuffer::Source>>(const TraceSetup::Io &io)>;
    void set_setup_resolver(SetupResolver resolver);
    // Replaces the traces by those of the setup; the IOs that are gone are named in one message.
    // False when nothing changed: the user kept the values held, a recording runs, the window
    // has ended.
    bool apply_setup(const TraceSetup &setup);
    bool save_setup(const QString &path);
    bool load_setup(const QString &path);

signals:
    // An IO dropped on the window; the panel checks it and adds the trace.
    void trace_requested(int position, const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_cbb_window_currentIndexChanged(int index);
    void on_btn_pause_clicked();
    void on_hsb_scroll_valueChanged(int value);
    void on_btn_remove_clicked();
    void on_btn_clear_clicked();
    void on_btn_export_clicked();
    void on_btn_record_clicked();
    void on_btn_fast_toggled(bool on);
    void on_btn_image_clicked();
    void on_btn_trigger_toggled(bool on);
    void on_btn_cursors_clear_clicked();

private:
    void schedule_refresh();
    void refresh();
    void update_scroll_bar();
    void update_legend();
    void rebuild_legend();
    void set_control_states();
    void show_record_size();
    // After a pass or a gap joined the buffer: records it and redraws.
    void took_column();
    // After a batch of columns joined the buffer (the fast trace's, or values from outside):
    // records the `added` newest and redraws, or moves the scroll bar while paused.
    void took_columns(int added);
    void show_cursor_time();
    void fit_legend();
    QString ask_csv_path(const QString &title, const QString &prefix);
    void setup_fast_trace();
    // The reader takes the traces as they are when it starts: a change starts it anew.
    void restart_fast_trace();
    void take_fast_columns();
    void fast_trace_failed(ImageServerError::Kind kind, const QString &detail);
    void show_fast_rate();
    // Columns through the trigger; a completed capture replaces what the plot shows.
    void feed_trigger(const std::vector<TrendBuffer::Column> &columns);
    void fill_trigger_ios();
    QString trace_tool_tip(int trace) const;
    // The cursors A and B: their times beside the plot and each trace's values at them.
    void setup_cursors();
    void update_cursor_readings();
    // The legend's menu: a trace's Y range fixed or automatic.
    void show_trace_menu(const QPoint &at);
    void ask_y_range(int trace);
    QString ask_setup_path(bool save);
    void setup_setup_menu();
    void set_setup_states();

    std::unique_ptr<Ui::win_trend> ui_;
    TrendBuffer buffer_;
    TrendRecorder recorder_;
    TrendPlot *plot_;
    QTimer *refresh_timer_;  // one redraw for a burst of passes, outside the pass itself
    std::optional<qint64> cursor_;
    QLabel *lbl_cursor_;  // the time under the cursor, beside the plot rather than over its lines
    bool ended_ = false;
    std::optional<FastTraceReader::Target> fast_target_;
    std::unique_ptr<FastTraceReader> fast_;
    QTimer *fast_timer_;  // takes the reader's columns in batches, a few times a second
    QLabel *lbl_fast_;
    QLabel *lbl_trigger_state_;
    quint64 fast_reads_shown_ = 0;
    qint64 fast_rate_since_ = 0;
    std::optional<TraceTrigger> trigger_;
    int captures_ = 0;
    OutsideColumns outside_;
    QHash<QString, QString> outside_sources_;  // the legend's tool tip of an outside trace
    SetupResolver resolve_setup_io_;
    QAction *act_setup_save_;
    QAction *act_setup_load_;
};
