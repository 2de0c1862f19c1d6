/*
 * Keeps one time vector shared by all traces and, per trace, parallel vectors of numbers, packed
 * raw bytes and presence flags, all indexed past first_, the count of dropped front samples.
 * Samples arrive by add_pass (decoded here), add_columns (decoded elsewhere by decode with a plan)
 * or add_gap. Each append calls note_last to update the 64-sample low/high blocks, then trim
 * advances first_ and compact erases whole blocks at once. The view methods search the sorted
 * times and use the blocks to scale and thin out drawing.
 */
#include "watch/TrendBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN marks a sample with no number; value() tells a missing sample from a present one that
// decoded to no number by the present flag.
constexpr double MISSING = std::numeric_limits<double>::quiet_NaN();

// Bits as 1/0; other IOs (up to 8 bytes, see traceable) as their bytes, the first one lowest.
std::uint64_t pack(const QVariant &value)
{
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? 1u : 0u;
    const QByteArray bytes = value.toByteArray();
    std::uint64_t packed = 0;
    // Example: bytes 0x34 0x12 give 0x1234, byte 0 in the lowest 8 bits; bytes past the 8th are
    // ignored.
    for (int i = std::min(int(bytes.size()), 8) - 1; i >= 0; --i)
        packed = (packed << 8) | static_cast<unsigned char>(bytes[i]);
    return packed;
}

}  // namespace

bool TrendBuffer::traceable(const IoEntry &entry, const RowSettings &row)
{
    if (!entry.is_bit() && (entry.byte_length < 1 || entry.byte_length > 8))
        return false;
    // Decodes an all-zero value with the row's settings; a row that yields a number for it counts
    // as numeric.
    const QVariant zero = entry.is_bit() ? QVariant(false) : QVariant(QByteArray(entry.byte_length, '\0'));
    return ValueCodec::numeric_value(row, zero).has_value();
}

TrendBuffer::AddResult TrendBuffer::add_trace(int position, const IoEntry &entry, const RowSettings &row)
{
    if (index_of(position, entry.name) >= 0)
        return AddResult::AlreadyTraced;
    if (trace_count() >= MAX_TRACES)
        return AddResult::Full;
    if (!traceable(entry, row))
        return AddResult::NotNumeric;
    Series s;
    s.info.position = position;
    s.info.entry = entry;
    s.info.row = row;
    if (sample_limit_ > MAX_SAMPLES)
        reserve_room(s);
    // The new trace gets a missing sample for every time column already held, dropped front ones
    // included, so its vectors line up with times_ index by index.
    s.values.assign(times_.size(), MISSING);
    s.raw.assign(times_.size(), 0);
    s.present.assign(times_.size(), 0);
    // Blocks are built over the whole vector from index 0, as compact, range_in and lines index
    // them.
    rebuild_blocks(s);
    traces_.push_back(std::move(s));
    return AddResult::Added;
}

void TrendBuffer::remove_trace(int index)
{
    if (index >= 0 && index < trace_count())
        traces_.erase(traces_.begin() + index);
}

bool TrendBuffer::set_y_range(int trace, std::optional<std::pair<double, double>> range)
{
    if (trace < 0 || trace >= trace_count())
        return false;
    if (range && !(std::isfinite(range->first) && std::isfinite(range->second) && range->first < range->second))
        return false;
    if (range && traces_[size_t(trace)].info.entry.is_bit())
        return false;  // a bit's lane is 0 to 1
    traces_[size_t(trace)].info.y_range = range;
    return true;
}

void TrendBuffer::clear()
{
    traces_.clear();
    times_.clear();
    gaps_.clear();
    first_ = 0;
    scroll_back_ms_ = 0;
}

void TrendBuffer::clear_samples()
{
    times_.clear();
    gaps_.clear();
    for (Series &s : traces_) {
        s.values.clear();
        s.raw.clear();
        s.present.clear();
        s.blocks.clear();
    }
    first_ = 0;
    scroll_back_ms_ = 0;
}

int TrendBuffer::index_of(int position, const QString &name) const
{
    for (size_t i = 0; i < traces_.size(); ++i)
        if (traces_[i].info.position == position && traces_[i].info.entry.name == name)
            return int(i);
    return -1;
}

void TrendBuffer::add_pass(qint64 time_ms, const ProcessImage &image, const SourceOf &source_of)
{
    if (traces_.empty())
        return;
    // Clamping to the last time keeps times_ sorted, which the binary searches of sample_at and
    // span need.
    if (sample_count() > 0)
        time_ms = std::max(time_ms, times_.back());
    times_.push_back(time_ms);
    gaps_.push_back(Gap::None);
    for (Series &s : traces_) {
        // The entry and row are refreshed each pass, so a reload or a format change applies from
        // this sample on; without entry or row the last ones stay and the sample is missing.
        const Source source = source_of(s.info.position, s.info.entry.name);
        QVariant value;
        // Only what the samples can hold: a bit, or up to 8 bytes.
        if (source.entry && source.row && (source.entry->is_bit() || source.entry->byte_length <= 8)) {
            s.info.entry = *source.entry;
            s.info.row = *source.row;
            value = image.value(s.info.entry);
        }
        std::optional<double> number;
        // A present value the row cannot show as a number is stored as NaN with its present flag
        // set.
        if (value.isValid())
            number = ValueCodec::numeric_value(s.info.row, value);
        s.values.push_back(number ? *number : MISSING);
        s.raw.push_back(value.isValid() ? pack(value) : 0);
        s.present.push_back(value.isValid() ? 1 : 0);
        note_last(s);
    }
    trim(time_ms);
}

TrendBuffer::Column TrendBuffer::decode(qint64 time_ms, const QByteArray &image, const std::vector<Trace> &plan)
{
    Column column;
    column.time_ms = time_ms;
    const ProcessImage whole(image);
    for (size_t i = 0; i < plan.size() && i < size_t(MAX_TRACES); ++i) {
        const Trace &t = plan[i];
        if (!t.entry.is_bit() && t.entry.byte_length > 8)
            continue;
        const QVariant value = whole.value(t.entry);
        if (!value.isValid())
            continue;
        const std::optional<double> number = ValueCodec::numeric_value(t.row, value);
        column.values[i] = number ? *number : MISSING;
        column.raw[i] = pack(value);
        column.present |= std::uint16_t(1u << i);
    }
    return column;
}

std::vector<TrendBuffer::Trace> TrendBuffer::plan() const
{
    std::vector<Trace> traces;
    traces.reserve(traces_.size());
    for (const Series &s : traces_)
        traces.push_back(s.info);
    return traces;
}

int TrendBuffer::add_columns(const std::vector<Column> &columns, const std::vector<Trace> &plan)
{
    // A plan that no longer matches the traces by count, position and name drops the whole batch,
    // since a column's bits index traces in plan order.
    if (columns.empty() || plan.size() != traces_.size())
        return 0;
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].position != traces_[i].info.position || plan[i].entry.name != traces_[i].info.entry.name)
            return 0;
    // Times are clamped as in add_pass; an empty buffer starts from the first column's time.
    qint64 last = sample_count() > 0 ? times_.back() : columns.front().time_ms;
    for (const Column &c : columns) {
        last = std::max(last, c.time_ms);
        times_.push_back(last);
        gaps_.push_back(Gap::None);
        for (size_t i = 0; i < traces_.size(); ++i) {
            Series &s = traces_[i];
            const bool has = c.present & (1u << i);
            s.values.push_back(has ? c.values[i] : MISSING);
            s.raw.push_back(has ? c.raw[i] : 0);
            s.present.push_back(has ? 1 : 0);
            note_last(s);
        }
        // Per column, so that a long batch never grows the vectors past their room.
        trim(last);
    }
    return int(columns.size());
}

void TrendBuffer::set_sample_limit(int samples)
{
    // A bound below 1 is taken as 1; a lower bound trims at once against the newest time.
    sample_limit_ = std::max(1, samples);
    if (sample_count() > 0)
        trim(times_.back());
    if (sample_limit_ > MAX_SAMPLES) {
        times_.reserve(room());
        gaps_.reserve(room());
        for (Series &s : traces_)
            reserve_room(s);
    }
}

// The most samples held before the dropped front is removed (see compact), and a block of slack.
size_t TrendBuffer::room() const
{
    // Example: a bound of 150000 gives 150000 + 18750 + 64 = 168814, the held samples plus the
    // dropped eighth that compact waits for, plus one block.
    return size_t(sample_limit_) + size_t(sample_limit_) / 8 + BLOCK;
}

// Growing a vector of a fast trace copies megabytes in one go, a stall of the GUI thread each
// time the hold doubles; a bound above MAX_SAMPLES takes its room at once instead. Its pages are
// only touched as samples arrive. The passes of the watch mode grow the vectors as they come.
void TrendBuffer::reserve_room(Series &s) const
{
    s.values.reserve(room());
    s.raw.reserve(room());
    s.present.reserve(room());
    s.blocks.reserve(room() / BLOCK + 1);
}

bool TrendBuffer::add_gap(qint64 time_ms, Gap why)
{
    if (traces_.empty() || sample_count() == 0 || gaps_.back() != Gap::None)
        return false;  // nothing drawn yet, or the lines have ended already
    time_ms = std::max(time_ms, times_.back());
    times_.push_back(time_ms);
    gaps_.push_back(why);
    // The gap column is NaN with no present flag in every trace, so lines() ends each line there.
    for (Series &s : traces_) {
        s.values.push_back(MISSING);
        s.raw.push_back(0);
        s.present.push_back(0);
        note_last(s);
    }
    trim(time_ms);
    return true;
}

// Drops what is older than the hold or beyond the sample bound.
void TrendBuffer::trim(qint64 newest)
{
    // Example: with a newest time of 7200000, every sample before 3600000 is dropped; the vectors
    // keep it until compact removes it.
    while (sample_count() > sample_limit_ || (sample_count() > 0 && times_[first_] < newest - HOLD_MS))
        ++first_;
    compact();
}

// The dropped front is removed in chunks, so that a pass costs no shifting of the whole hold.
// Only whole blocks go, so that the blocks move with their samples: making them anew would look
// at every held sample again, a stall of the GUI thread every few seconds of a full fast trace.
void TrendBuffer::compact()
{
    // Erasing waits until an eighth of the bound is dropped, or every held sample is, so that a
    // pass does not shift the whole hold each time.
    if (first_ < size_t(sample_limit_ / 8) && first_ < times_.size())
        return;
    // Example: first_ 200 removes 192 samples, three blocks, and leaves first_ at 8, so block k
    // still covers indexes k*64 to k*64+63.
    const size_t whole = first_ - first_ % BLOCK;
    if (whole == 0)
        return;
    const auto cut = std::ptrdiff_t(whole);
    times_.erase(times_.begin(), times_.begin() + cut);
    gaps_.erase(gaps_.begin(), gaps_.begin() + cut);
    for (Series &s : traces_) {
        s.values.erase(s.values.begin(), s.values.begin() + cut);
        s.raw.erase(s.raw.begin(), s.raw.begin() + cut);
        s.present.erase(s.present.begin(), s.present.begin() + cut);
        // Blocks keep vector indexes, so those that stay are shifted down by the cut.
        s.blocks.erase(s.blocks.begin(), s.blocks.begin() + cut / BLOCK);
        for (Block &b : s.blocks) {
            if (b.low_at >= 0)
                b.low_at -= int(cut);
            if (b.high_at >= 0)
                b.high_at -= int(cut);
        }
    }
    first_ -= whole;
}

void TrendBuffer::note_last(Series &s)
{
    const int at = int(s.values.size()) - 1;
    // A block starts at each multiple of BLOCK, so block k covers vector indexes k*BLOCK to
    // (k+1)*BLOCK-1.
    if (at % BLOCK == 0)
        s.blocks.push_back(Block{});
    Block &b = s.blocks.back();
    const double v = s.values[size_t(at)];
    if (std::isnan(v)) {
        b.missing = true;
        return;
    }
    // Strict comparisons keep the first index among equal lows or highs.
    if (b.low_at < 0 || v < s.values[size_t(b.low_at)])
        b.low_at = at;
    if (b.high_at < 0 || v > s.values[size_t(b.high_at)])
        b.high_at = at;
}

void TrendBuffer::rebuild_blocks(Series &s)
{
    std::vector<double> values;
    // The values are moved out and pushed back one by one, so note_last sees each size in turn and
    // builds the blocks as live appends would.
    values.swap(s.values);
    s.blocks.clear();
    s.blocks.reserve(values.size() / BLOCK + 1);
    s.values.reserve(values.capacity());
    for (double v : values) {
        s.values.push_back(v);
        note_last(s);
    }
}

bool TrendBuffer::has_value(int trace, int sample) const
{
    // The sample counts from the first held one; the caller keeps trace and sample in range, as
    // nothing here checks them.
    return traces_[size_t(trace)].present[first_ + size_t(sample)] != 0;
}

std::optional<double> TrendBuffer::value(int trace, int sample) const
{
    const double v = traces_[size_t(trace)].values[first_ + size_t(sample)];
    // NaN without a present flag is a missing sample.
    if (std::isnan(v) && !has_value(trace, sample))
        return std::nullopt;
    // A present sample stored as NaN is checked by its raw bytes against the row's current
    // settings.
    if (std::isnan(v) && !ValueCodec::numeric_value(traces_[size_t(trace)].info.row, image_value(traces_[size_t(trace)], first_ + size_t(sample))))
        return std::nullopt;  // present, but the row shows no number now
    return v;
}

QVariant TrendBuffer::image_value(const Series &s, size_t at) const
{
    if (s.info.entry.is_bit())
        return QVariant(s.raw[at] != 0);
    QByteArray bytes(s.info.entry.byte_length, '\0');
    std::uint64_t packed = s.raw[at];
    // Unpacks the lowest byte first into byte_length bytes, the reverse of pack; bytes past the
    // 8th come out zero.
    for (int i = 0; i < bytes.size(); ++i, packed >>= 8)
        bytes[i] = char(packed & 0xff);
    return bytes;
}

QString TrendBuffer::text(int trace, int sample) const
{
    if (!has_value(trace, sample))
        return {};
    const Series &s = traces_[size_t(trace)];
    return ValueCodec::shown_text(s.info.row, image_value(s, first_ + size_t(sample)));
}

QString TrendBuffer::number_text(int trace, int sample) const
{
    if (!has_value(trace, sample))
        return {};
    const Series &s = traces_[size_t(trace)];
    return ValueCodec::number_text(s.info.row, image_value(s, first_ + size_t(sample)));
}

// ------------------------------------------------------------------ view

void TrendBuffer::set_window_ms(qint64 ms)
{
    // Example: 500 ms becomes 1000; more than an hour becomes HOLD_MS.
    window_ms_ = std::clamp<qint64>(ms, 1000, HOLD_MS);
}

void TrendBuffer::set_paused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    // Pausing and resuming both freeze the end at the newest time and reset the scroll back.
    frozen_end_ = sample_count() > 0 ? times_.back() : 0;
    scroll_back_ms_ = 0;
}

void TrendBuffer::set_scroll_back_ms(qint64 ms)
{
    scroll_back_ms_ = paused_ ? std::max<qint64>(ms, 0) : 0;
}

qint64 TrendBuffer::max_scroll_back_ms() const
{
    if (!paused_ || sample_count() == 0)
        return 0;
    // Example: frozen at 100000, oldest held 10000 and window 60000 allow 30000 ms back.
    return std::max<qint64>(0, frozen_end_ - times_[first_] - window_ms_);
}

qint64 TrendBuffer::scroll_back_ms() const
{
    // Clamped on read, since the hold's front moves on after the scroll back was set.
    return std::min(scroll_back_ms_, max_scroll_back_ms());
}

std::pair<qint64, qint64> TrendBuffer::visible_range() const
{
    qint64 end = sample_count() > 0 ? times_.back() : 0;
    if (paused_) {
        end = frozen_end_ - scroll_back_ms();
        // Samples that left the hold while paused cannot be shown: the view moves with the hold.
        if (sample_count() > 0)
            end = std::max(end, std::min(times_[first_] + window_ms_, times_.back()));
    }
    return {end - window_ms_, end};
}

int TrendBuffer::sample_at(qint64 time_ms) const
{
    const auto begin = times_.begin() + std::ptrdiff_t(first_);
    const auto after = std::upper_bound(begin, times_.end(), time_ms);
    // upper_bound finds the first sample after time_ms; the one before it is the last at or
    // before, or -1 when every held sample is later.
    return int(after - begin) - 1;
}

std::optional<double> TrendBuffer::value_at(int trace, qint64 time_ms) const
{
    const int at = sample_at(time_ms);
    return at < 0 ? std::nullopt : value(trace, at);
}

QString TrendBuffer::text_at(int trace, qint64 time_ms) const
{
    const int at = sample_at(time_ms);
    return at < 0 ? QString() : text(trace, at);
}

std::pair<int, int> TrendBuffer::span(qint64 begin, qint64 end) const
{
    const auto first = times_.begin() + std::ptrdiff_t(first_);
    int from = int(std::lower_bound(first, times_.end(), begin) - first);
    const int to = int(std::upper_bound(first, times_.end(), end) - first);
    // When no held sample sits exactly at begin, the one before it is included, as its value
    // stands at begin; example: times 0, 100, 200 and begin 150 start at index 1.
    if (from > 0 && (from >= sample_count() || time_at(from) > begin))
        --from;  // the sample that stands at begin
    return {std::min(from, to), to};
}

std::optional<std::pair<double, double>> TrendBuffer::range_in(int trace, qint64 begin, qint64 end) const
{
    const auto [from, to] = span(begin, end);
    const Series &series = traces_[size_t(trace)];
    const double *all = series.values.data();
    double low = std::numeric_limits<double>::infinity(), high = -low;
    // Indexes into the vectors, where the blocks count from.
    for (size_t i = first_ + size_t(from), stop = first_ + size_t(to); i < stop;) {
        // A whole block inside the range counts by its stored low and high; partial blocks at
        // either end are scanned sample by sample, NaN skipped.
        if (i % BLOCK == 0 && i + BLOCK <= stop) {
            const Block &b = series.blocks[i / BLOCK];
            if (b.low_at >= 0) {
                low = std::min(low, all[b.low_at]);
                high = std::max(high, all[b.high_at]);
            }
            i += BLOCK;
            continue;
        }
        if (!std::isnan(all[i])) {
            low = std::min(low, all[i]);
            high = std::max(high, all[i]);
        }
        ++i;
    }
    // Only NaN values in range leave low above high, which gives none.
    if (low > high)
        return std::nullopt;
    return std::make_pair(low, high);
}

QVector<QPointF> TrendBuffer::points(int trace, qint64 begin, qint64 end) const
{
    const auto [from, to] = span(begin, end);
    const double *v = traces_[size_t(trace)].values.data() + first_;
    const qint64 *t = times_.data() + first_;
    QVector<QPointF> out;
    out.reserve(to - from);
    for (int i = from; i < to; ++i)
        if (!std::isnan(v[i]))
            out.append(QPointF(double(std::max(t[i], begin)), v[i]));
    return out;
}

QVector<TrendBuffer::Line> TrendBuffer::lines(int trace, qint64 begin, qint64 end, int columns) const
{
    const auto [from, to] = span(begin, end);
    const Series &series = traces_[size_t(trace)];
    const double *v = series.values.data() + first_;
    const qint64 *t = times_.data() + first_;
    const bool steps = series.info.steps();
    // Thinning starts only past four samples per pixel column; example: 800 columns over 60000 ms,
    // 75 ms a column, thin a span of more than 3200 samples.
    const bool reduce = columns >= 1 && end > begin && to - from > 4 * columns;
    const double per_ms = reduce ? double(columns) / double(end - begin) : 0;
    auto column_of = [&](int i) { return qint64(double(std::max(t[i], begin) - begin) * per_ms); };

    QVector<Line> out;
    Line line;
    auto add = [&](int i) {
        const double x = double(std::max(t[i], begin));
        if (steps && !line.isEmpty()) {
            // An unchanged step value adds no corner; the next change adds the horizontal corner
            // at its own time.
            if (v[i] == line.last().y())
                return;  // the value goes on: the line's next corner or its end draws it
            line.append(QPointF(x, line.last().y()));
        }
        line.append(QPointF(x, v[i]));
    };
    int i = from;
    while (i < to) {
        if (std::isnan(v[i])) {
            ++i;
            continue;
        }
        int j = i;  // the line: samples [i, j) with values
        while (j < to && !std::isnan(v[j]))
            ++j;
        line.clear();
        if (!reduce) {
            for (int k = i; k < j; ++k)
                add(k);
        } else {
            const int offset = int(first_);  // block indexes count from the vectors' start
            for (int k = i; k < j;) {
                const qint64 column = column_of(k);
                int first = k, low = k, high = k, last = k;
                for (++k; k < j;) {
                    // A whole block of values in this column counts by its low and high.
                    const int at = k + offset;
                    // A block is taken whole only when it starts on a block boundary, lies inside
                    // this line and its last sample falls in the same pixel column.
                    if (at % BLOCK == 0 && k + BLOCK <= j && column_of(k + BLOCK - 1) == column) {
                        const Block &b = series.blocks[size_t(at / BLOCK)];
                        if (!b.missing) {
                            if (v[b.low_at - offset] < v[low])
                                low = b.low_at - offset;
                            if (v[b.high_at - offset] > v[high])
                                high = b.high_at - offset;
                            k += BLOCK;
                            last = k - 1;
                            continue;
                        }
                    }
                    if (column_of(k) != column)
                        break;
                    if (v[k] < v[low])
                        low = k;
                    if (v[k] > v[high])
                        high = k;
                    last = k;
                    ++k;
                }
                int previous = -1;
                // The first, lowest, highest and last samples are added in time order, a repeated
                // index once; example: first 10, low 14, high 12, last 20 add 10, 12, 14, 20.
                for (int pick : {first, std::min(low, high), std::max(low, high), last}) {
                    if (pick != previous)
                        add(pick);
                    previous = pick;
                }
            }
        }
        // A step holds its value until the next sample (a gap, or one beyond the view), or up
        // to the newest sample.
        if (steps) {
            // A line that stops before sample j holds its last value to j's time or to end,
            // whichever is earlier; a line reaching the newest sample holds to that sample's time,
            // or begin.
            const double until = j < sample_count() ? double(std::min(t[j], end)) : double(std::max(t[j - 1], begin));
            if (until > line.last().x())
                line.append(QPointF(until, line.last().y()));
        }
        out.append(line);
        i = j;
    }
    return out;
}

size_t TrendBuffer::bytes_held() const
{
    // Counts capacity, not size, so reserved room is included; a gap takes one byte.
    size_t bytes = times_.capacity() * sizeof(qint64) + gaps_.capacity() + traces_.capacity() * sizeof(Series);
    for (const Series &s : traces_)
        bytes += s.values.capacity() * sizeof(double) + s.raw.capacity() * sizeof(std::uint64_t) + s.present.capacity()
                 + s.blocks.capacity() * sizeof(Block);
    return bytes;
}
