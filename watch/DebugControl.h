// The watch-mode control panel: loads devices and IO descriptions, makes one IO window per
// device, reads the process image on demand or cyclically, and writes changed outputs.
#pragma once

#include "watch/DebugIos.h"
#include "watch/DeviceList.h"
#include "watch/FastTraceReader.h"
#include "iodata/IoDescriptionMap.h"
#include "watch/IoFilter.h"
#include "watch/IoSnapshot.h"
#include "watch/ProcessImage.h"
#include "watch/TraceSetup.h"
#include "watch/TrendBuffer.h"
#include "watch/WriteBatch.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>


class PsValues;
class TrendWindow;
class WatchTableWindow;
class QPushButton;
class QSpacerItem;
class QTimer;

namespace Ui {
class wid_debugcontrol;
}

class DebugControl final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(DebugControl)

public:
    static constexpr int ERROR_LIMIT = 10;
    // Passes in a row without values after which the values shown count as old.
    static constexpr int STALE_PASSES = 2;

    // Why the last load failed, so that the user learns the real cause.
    enum class LoadFailure {
        None,           // the last load succeeded
        NoAnswer,       // the service did not answer (unreachable, no valid reply, connection busy)
        NoDescription,  // the service answered, but without a usable device list or IO description
    };

    explicit DebugControl(QWidget *parent = nullptr);
    ~DebugControl() override;

    // Loads or reloads devices and descriptions and builds windows and buttons; false when
    // nothing usable could be loaded.
    bool reload_devices();
    LoadFailure load_failure() const { return load_failure_; }
    // Switches automatic writing and refresh off, waits for the reader thread and destroys every
    // IO window and device button. The destructor does it too.
    void cleanup();

    DebugIos *window(int position) const { return windows_.value(position); }
    QPushButton *device_button(int position) const;
    int error_count() const { return error_count_; }
    // The panel's status line: read problems and refused writes, empty while all is well.
    QString status_text() const;

    // The three actions, as the buttons and F4/F5/F6 run them.
    void read_all();
    void refresh();
    void write();

    // A value pass with refresh on an image the reader thread fetched, with write while automatic
    // writing is on.
    void take_image(const QByteArray &image);

    // The find filter over the rows of every IO window.
    const IoFilter &filter() const { return filter_; }
    void focus_filter();

    // Every IO value of the controller as it is now; nothing when the image cannot be read.
    std::optional<IoSnapshot> take_snapshot();
    // Asks, then writes the snapshot's outputs that differ from the live values through the
    // usual write path; with `only` not empty, just the outputs it names. Outputs it cannot
    // write are listed, never written. The number sent.
    int write_back(const IoSnapshot &snapshot, const QSet<QString> &only = {});
    // How the row of an IO shows its value now; nullptr when no window shows the IO.
    const RowSettings *row_settings(const QString &name) const;
    // The name the snapshots of the connected controller carry.
    static QString controller_name();

    // The trend window, made and shown on first use; it belongs to the connection.
    TrendWindow *open_trend();
    TrendWindow *trend_window() const;
    // Traces an IO of a device in the trend window; false, with a message, when it cannot be.
    bool add_to_trend(int position, const QString &name);

    // The watch table, made and shown on first use, with the lists the connection had open last.
    WatchTableWindow *open_watch_table();
    WatchTableWindow *watch_table() const;
    void add_to_watch_table(int position, const QString &name);
    // IO values the last pass read from the image for the IO windows and the watch table.
    int values_read() const { return values_read_; }

private slots:
    void on_btn_read_io_pressed();
    void on_btn_refresh_io_pressed();
    void on_btn_write_o_clicked();
    void on_cbx_refresh_stateChanged(int state);
    void on_cbx_write_stateChanged(int state);
    void on_cbx_refresh_clicked(bool checked);
    void on_cbx_stay_on_top_clicked(bool checked);
    void on_le_filter_textChanged(const QString &text);
    void on_cbx_changed_only_toggled(bool on);
    void on_sb_changed_seconds_valueChanged(int seconds);
    void on_btn_snapshot_save_clicked();
    void on_btn_snapshot_compare_clicked();
    void on_btn_trend_clicked();
    void on_btn_watch_table_clicked();

private:
    // A write the service refused, kept so that automatic passes do not send the same value
    // again and again, and so that the refusal stays on show until it is resolved.
    struct Refusal {
        int position = 0;
        QVariant value;
        QString line;
    };
    // Where the handling of a driver reset stands: one automatic reload per series of faults.
    enum class ResetSeries { None, Reloading, Failed };

    bool load_devices();
    // Keeps the description in the cache of controllers met (for the MQTT view).
    void remember_description(const QByteArray &inps, const QByteArray &outs) const;
    std::optional<QVariant> ask_service(const QString &method, const QVariant &no_answer);
    void _work_values(bool refresh, bool write, const std::optional<QByteArray> &image = std::nullopt);
    std::optional<ProcessImage> fetch_image(const std::optional<QByteArray> &given);
    void count_read_failure();
    void clear_read_failures();
    QString no_answer_text(qint64 now) const;
    QVector<int> show_image(const ProcessImage &image, bool refresh, bool write, WriteBatch &batch);
    void show_device(DebugIos &window, const IoList &entries, const ProcessImage &image, bool local_changes, bool write,
                     WriteBatch &batch);
    bool keeps_local_change(DebugIos &window, const IoEntry &entry, bool write, WriteBatch &batch);
    void run_writes(const WriteBatch &batch);
    std::optional<QVector<WriteBatch::Result>> send_writes(const WriteBatch &batch);
    void take_write_results(const WriteBatch &batch, const QVector<WriteBatch::Result> &results);
    void report_write_errors(const QVector<WriteBatch::Result> &results);
    void show_pass_messages(const QVector<int> &positions);
    void show_status_line();
    void driver_reset();
    void driver_stays_faulted();
    void start_user_action();
    void set_control_states();
    bool writing_permitted() const;
    void destroy_device(int position);
    void make_device(int position, const QString &name, const IoList &inputs, const IoList &outputs);
    // The first place of an IO window without a stored one: cascaded beside the main window.
    void place_beside_main_window(DebugIos *window);
    // Minimum widths from the texts, so that neither the find hint nor a button text is cramped.
    void give_texts_room();
    // True when a reader thread was running.
    bool stop_reader();
    void for_each_window(const std::function<void(DebugIos &)> &work);
    void apply_filter();
    void feed_trend(const ProcessImage &image);
    void trend_gap(TrendBuffer::Gap why);
    void keep_or_close_trend();
    TrendBuffer::Source trend_source(int position, const QString &name) const;
    std::optional<std::pair<int, TrendBuffer::Source>> trend_setup_io(const TraceSetup::Io &io);
    // While the watch table is open, IO windows the user closed are not fed; shown again, they
    // catch up from the last image.
    bool skips_window(const DebugIos &window) const;
    void keep_local_changes(DebugIos &window, const IoList &entries, bool write, WriteBatch &batch);
    void catch_up(int position);
    void feed_watch_table(const ProcessImage &image);
    void write_from_watch_table(const QString &io, const QVariant &value);
    QString watch_session_key() const;
    void reopen_watch_table();
    void close_watch_table();
    // Tells the trend where the fast trace reads from, or why it cannot.
    void offer_fast_trace();
    // Opens the image server's forward through the live connection's SSH tunnel, on the reader's thread.
    static FastTraceReader::Target::Opener tunnel_forward_opener(int remote_port);

    std::unique_ptr<Ui::wid_debugcontrol> ui_;
    QSpacerItem *spacer_;
    DeviceList devices_;
    IoDescriptionMap inputs_, outputs_;
    QMap<int, QPointer<DebugIos>> windows_;
    QMap<int, QPointer<QPushButton>> buttons_;
    bool driver_reset_ = false;
    ResetSeries reset_series_ = ResetSeries::None;
    int error_count_ = 0;
    int passes_without_values_ = 0;
    qint64 last_read_ms_ = 0;  // when the last image arrived
    QString read_problem_;
    QHash<QString, Refusal> refusals_;
    PsValues *reader_ = nullptr;
    LoadFailure load_failure_ = LoadFailure::None;
    IoFilter filter_;
    QTimer *filter_clock_;  // lets rows age out of "changed only" between passes
    QPointer<TrendWindow> trend_;
    int placed_count_ = 0;  // IO windows placed so far, for the cascade
    QPointer<WatchTableWindow> watch_table_;
    std::optional<ProcessImage> last_image_;  // for IO windows that were skipped while closed
    QSet<int> behind_;                        // their positions
    int values_read_ = 0;
};
