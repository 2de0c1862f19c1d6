// The data of a trend: chosen IOs sampled once per value pass, with one time column shared by
// all traces, held for the longest time window and bounded in samples, plus the view on it
// (time window, pause, scroll back) and what a plot or a cursor needs of it.
//
// Each sample keeps the IO's value as a number (what is plotted) and its raw bytes (up to 8,
// what the row shows exactly, 64-bit integers and hex included), so that a record or an export
// gives the value exactly.
//
// A value holds from its own sample's time until the next sample, never before it. A pass that
// brought no value (a failed read, a pause of the reader, the end of the connection) is held as a
// gap: a time column without values, which ends every line there.
#pragma once

#include "iodata/IoDescriptionMap.h"
#include "watch/ProcessImage.h"
#include "iodata/ValueCodec.h"

#include <QPointF>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TrendBuffer final {
public:
    static constexpr int MAX_TRACES = 16;
    static constexpr qint64 HOLD_MS = 3600 * 1000;  // the longest time window
    // Passes may come faster than the automatic 200 ms (a held button, a busy user); the bound
    // keeps memory fixed: one hour at 100 ms.
    static constexpr int MAX_SAMPLES = 36000;
    // A fast trace samples every read of the image server, thousands a second: its bound keeps
    // the last 100 s at 1,500 samples a second. With 17 bytes a value, 9 a time column and an
    // eighth more held until the dropped front goes, 16 traces take at most 48 MB.
    static constexpr int MAX_FAST_SAMPLES = 150000;

    struct Trace {
        int position = 0;
        IoEntry entry;
        RowSettings row;  // the row's display settings as of the last pass
        // Bits and integers change in steps; a float is drawn with straight lines.
        bool steps() const { return row.format != DisplayFormat::Float; }
        // The row shows its number in another form (hexadecimal, binary) than a plain number.
        bool shown_differs() const { return row.format == DisplayFormat::Hexadecimal || row.format == DisplayFormat::Binary; }
        // The span of its lane the user fixed (low < high); none: the values in view span it.
        std::optional<std::pair<double, double>> y_range;
    };

    enum class AddResult { Added, AlreadyTraced, Full, NotNumeric };
    // Why a time column holds no values.
    // SourceLost: values from outside the watch mode (a broker) stopped coming.
    enum class Gap : std::uint8_t { None, NoAnswer, DriverReset, Paused, Ended, SourceLost };
    // Starts a trace; its samples before now are missing. Rows whose value is no number (text)
    // cannot be traced.
    AddResult add_trace(int position, const IoEntry &entry, const RowSettings &row);
    static bool traceable(const IoEntry &entry, const RowSettings &row);
    void remove_trace(int index);
    // Every trace and every sample.
    void clear();
    // Every sample; the traces stay.
    void clear_samples();
    int trace_count() const { return int(traces_.size()); }
    bool isEmpty() const { return traces_.empty(); }
    const Trace &trace(int index) const { return traces_[size_t(index)].info; }
    int index_of(int position, const QString &name) const;
    // Fixes the span of a trace's lane, or gives it back to the values in view (none). A span
    // that is empty, reversed or not finite is refused (false), as is any span for a bit.
    bool set_y_range(int trace, std::optional<std::pair<double, double>> range);

    // Where a traced IO stands now: its description (a reload may have moved it) and the
    // display settings of its row; nullptr for either when the IO is gone or not shown.
    struct Source {
        const IoEntry *entry = nullptr;
        const RowSettings *row = nullptr;
    };
    using SourceOf = std::function<Source(int position, const QString &name)>;
    // A value pass at `time_ms`: one sample of every trace from the image, decoded by the row's
    // current settings; missing for an IO without source. Times that run backwards (a clock set
    // back) are held at the last one.
    void add_pass(qint64 time_ms, const ProcessImage &image, const SourceOf &source_of);
    // One time column decoded away from the GUI thread (the fast trace's reader): per trace of
    // the plan it was decoded by, in the plan's order, the number, the raw bytes and whether
    // there was a value.
    struct Column {
        qint64 time_ms = 0;
        std::uint16_t present = 0;  // bit i: trace i has a value
        std::array<double, MAX_TRACES> values{};
        std::array<std::uint64_t, MAX_TRACES> raw{};
    };
    // Decodes the traces of `plan` from a whole image; any thread.
    static Column decode(qint64 time_ms, const QByteArray &image, const std::vector<Trace> &plan);
    // The traces as they stand now, for a reader that decodes on its own thread.
    std::vector<Trace> plan() const;
    // Columns decoded by `plan()`; they are dropped when the traces changed since. Returns how
    // many were added.
    int add_columns(const std::vector<Column> &columns, const std::vector<Trace> &plan);
    // How many samples are held at most: MAX_SAMPLES, or MAX_FAST_SAMPLES for a fast trace.
    void set_sample_limit(int samples);
    int sample_limit() const { return sample_limit_; }
    // A pass that brought no value: every line ends at `time_ms`. A gap right after another one
    // adds nothing (false), so an outage is one column however many reads fail in it.
    bool add_gap(qint64 time_ms, Gap why);

    // ---- held samples, oldest first
    int sample_count() const { return int(times_.size() - first_); }
    qint64 time_at(int sample) const { return times_[first_ + size_t(sample)]; }
    Gap gap_at(int sample) const { return gaps_[first_ + size_t(sample)]; }
    bool has_value(int trace, int sample) const;
    std::optional<double> value(int trace, int sample) const;
    // The value as the row shows it: "1"/"0" for a bit, hex for a hex row, the exact 64-bit
    // integer; empty when missing.
    QString text(int trace, int sample) const;
    // The value as a number, exactly (ValueCodec::number_text); empty when missing.
    QString number_text(int trace, int sample) const;

    // ---- the view
    void set_window_ms(qint64 ms);
    qint64 window_ms() const { return window_ms_; }
    // Pausing freezes the shown range at its end while samples keep arriving.
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    // How far the paused view looks back from where it was frozen; clamped to what is held.
    void set_scroll_back_ms(qint64 ms);
    qint64 scroll_back_ms() const;
    qint64 max_scroll_back_ms() const;
    // The shown time range [begin, end] in ms since the epoch.
    std::pair<qint64, qint64> visible_range() const;

    // The last sample at or before `time_ms`, or -1 (none yet).
    int sample_at(qint64 time_ms) const;
    // Step semantics: the value of the last sample at or before the time.
    std::optional<double> value_at(int trace, qint64 time_ms) const;
    QString text_at(int trace, qint64 time_ms) const;
    // Smallest and largest value in [begin, end], the value standing at `begin` included.
    std::optional<std::pair<double, double>> range_in(int trace, qint64 begin, qint64 end) const;

    // Every point of the trace in [begin, end] with the value standing at `begin`.
    QVector<QPointF> points(int trace, qint64 begin, qint64 end) const;
    // The lines a plot `columns` pixels wide draws for a trace in [begin, end], as (time ms,
    // value) polylines. A step trace holds each value from its sample until the next sample and
    // ends a line where a sample has no value; a float trace joins its samples straight, also
    // broken where one has none. Per pixel column only the first, smallest, largest and last
    // sample of a line are kept, which leaves every pixel as it was (columns < 1: all samples).
    using Line = QVector<QPointF>;
    QVector<Line> lines(int trace, qint64 begin, qint64 end, int columns) const;

    // Heap bytes the samples take (capacity), for the memory figure. With a bound above
    // MAX_SAMPLES, fixed once the traces and the bound are set: its room is taken at once.
    size_t bytes_held() const;

private:
    // The smallest and largest value of BLOCK consecutive samples (the first of each, where
    // several are equal), so that drawing and scaling a view of many samples per pixel column
    // looks at blocks rather than at every sample. A block with a missing value breaks a line
    // and is looked at sample by sample.
    static constexpr int BLOCK = 64;
    struct Block {
        int low_at = -1, high_at = -1;  // sample indexes (into the vectors); -1: no value
        bool missing = false;
    };
    struct Series {
        Trace info;
        std::vector<Block> blocks;       // of the samples in `values`, from index 0
        std::vector<double> values;      // NaN where missing
        std::vector<std::uint64_t> raw;  // the bytes little-end first, or the bit
        std::vector<std::uint8_t> present;
    };
    void trim(qint64 newest);
    size_t room() const;
    void reserve_room(Series &s) const;
    // Keeps the blocks up with the newest value, or makes them anew.
    static void note_last(Series &s);
    static void rebuild_blocks(Series &s);
    void compact();
    QVariant image_value(const Series &s, size_t at) const;
    // Index range [from, to) of held samples with times in [begin, end], starting one before
    // `begin` when that sample stands at begin.
    std::pair<int, int> span(qint64 begin, qint64 end) const;

    std::vector<qint64> times_;
    std::vector<Gap> gaps_;  // per time column
    std::vector<Series> traces_;
    size_t first_ = 0;  // dropped samples at the front, removed in chunks
    int sample_limit_ = MAX_SAMPLES;
    qint64 window_ms_ = 60 * 1000;
    bool paused_ = false;
    qint64 frozen_end_ = 0;
    qint64 scroll_back_ms_ = 0;
};
