/*
 * Turns a trace setup into JSON and back, and saves or loads it as a file. A setup holds the
 * traced IOs, each with its display format and optional fixed Y range, a time window and an
 * optional trigger. from_json checks strictly and throws TraceSetupError with a readable message
 * at the first problem. It checks the size cap, strict parsing, the format and version markers and
 * unknown keys at every level. It also checks whole-number ranges and duplicate IOs. save writes
 * through QSaveFile, and load caps how much it reads.
 */
#include "watch/TraceSetup.h"

#include "connection/StrictJson.h"
#include "watch/TrendBuffer.h"
#include "watch/WatchList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// The format marker and the version: from_json refuses a file whose version is anything other than
// this one.
const QString FORMAT = QStringLiteral("pellicon-trace-setup");
constexpr int VERSION = 1;

const QLatin1String KEY_FORMAT("format"), KEY_VERSION("version"), KEY_IOS("ios"), KEY_WINDOW("window_s"), KEY_TRIGGER("trigger");
const QLatin1String KEY_DEVICE("device"), KEY_IO("io"), KEY_SHOWN_AS("shown_as"), KEY_Y_LOW("y_low"), KEY_Y_HIGH("y_high");
const QLatin1String KEY_CONDITION("condition"), KEY_LEVEL("level"), KEY_PRE("pre_ms"), KEY_LENGTH("length_ms"), KEY_REPEAT("repeat");

// The formats a file may name. A name is matched through WatchList::format_name, the same function
// to_json writes with.
constexpr DisplayFormat FORMATS[] = {DisplayFormat::Decimal, DisplayFormat::Hexadecimal, DisplayFormat::Binary, DisplayFormat::Float};
// The words stored in the file for each trigger condition. Both to_json and trigger_from_json look
// up this one table.
const std::pair<TraceTrigger::Condition, const char *> CONDITIONS[] = {{TraceTrigger::Condition::Rises, "rises"},
                                                                        {TraceTrigger::Condition::Falls, "falls"},
                                                                        {TraceTrigger::Condition::Crosses, "crosses"},
                                                                        {TraceTrigger::Condition::Equals, "equals"}};

// A misspelt key such as "y_hi" is refused rather than silently ignored.
void refuse_unknown_keys(const QJsonObject &object, std::initializer_list<QLatin1String> known, const QString &where)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            throw TraceSetupError(TraceSetup::tr("%1 holds the unknown key '%2'.").arg(where, it.key()));
}

// A whole number in [low, high].
qint64 whole_member(const QJsonObject &object, QLatin1String key, const QString &where, qint64 low, qint64 high)
{
    const QJsonValue value = object.value(key);
    // A missing or non-number value yields NaN, which fails every comparison below.
    const double d = value.toDouble(std::nan(""));
    // The range check comes before the cast, so qint64(d) cannot overflow. 2.5 is refused and 3.0
    // is taken as 3.
    if (!value.isDouble() || !(d >= double(low) && d <= double(high)) || d != std::floor(d))
        throw TraceSetupError(TraceSetup::tr("%1: '%2' must be a whole number from %3 to %4.").arg(where, key).arg(low).arg(high));
    return qint64(d);
}

TraceSetup::Io io_from_json(const QJsonValue &item, int index)
{
    const QString where = TraceSetup::tr("I/O %1").arg(index + 1);
    if (!item.isObject())
        throw TraceSetupError(TraceSetup::tr("%1 is no object.").arg(where));
    const QJsonObject object = item.toObject();
    refuse_unknown_keys(object, {KEY_DEVICE, KEY_IO, KEY_SHOWN_AS, KEY_Y_LOW, KEY_Y_HIGH}, where);
    TraceSetup::Io io;
    // Accepts a device number from 0 to 65535.
    io.device = int(whole_member(object, KEY_DEVICE, where, 0, 65535));
    const QJsonValue name = object.value(KEY_IO);
    if (!name.isString() || name.toString().isEmpty())
        throw TraceSetupError(TraceSetup::tr("%1 names no I/O.").arg(where));
    io.name = name.toString();
    const QJsonValue shown_as = object.value(KEY_SHOWN_AS);
    if (!shown_as.isUndefined()) {
        // A non-string shown_as compares as an empty string here. The isString check that follows
        // refuses it.
        const auto format = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                         [&](DisplayFormat f) { return WatchList::format_name(f) == shown_as.toString(); });
        if (!shown_as.isString() || format == std::end(FORMATS))
            throw TraceSetupError(TraceSetup::tr("%1 shows its value in a format this program does not know.").arg(where));
        io.format = *format;
    }
    // A fixed Y range: both bounds or neither (older setups have none).
    const QJsonValue low = object.value(KEY_Y_LOW), high = object.value(KEY_Y_HIGH);
    // A single bound is refused at the next check, because the missing one is no number.
    if (!low.isUndefined() || !high.isUndefined()) {
        if (!low.isDouble() || !high.isDouble() || !std::isfinite(low.toDouble()) || !std::isfinite(high.toDouble()))
            throw TraceSetupError(TraceSetup::tr("%1: '%2' and '%3' must both be numbers.").arg(where, KEY_Y_LOW, KEY_Y_HIGH));
        // Equal bounds are refused as well.
        if (!(low.toDouble() < high.toDouble()))
            throw TraceSetupError(TraceSetup::tr("%1: '%2' must be below '%3'.").arg(where, KEY_Y_LOW, KEY_Y_HIGH));
        io.y_range = std::make_pair(low.toDouble(), high.toDouble());
    }
    return io;
}

TraceSetup::Trigger trigger_from_json(const QJsonValue &value, int ios)
{
    const QString where = TraceSetup::tr("The trigger");
    if (!value.isObject())
        throw TraceSetupError(TraceSetup::tr("%1 is no object.").arg(where));
    const QJsonObject object = value.toObject();
    refuse_unknown_keys(object, {KEY_IO, KEY_CONDITION, KEY_LEVEL, KEY_PRE, KEY_LENGTH, KEY_REPEAT}, where);
    // Without this check, the index bound ios - 1 would be -1 and whole_member would give a
    // confusing message.
    if (ios == 0)
        throw TraceSetupError(TraceSetup::tr("The trigger has no I/O to watch."));
    TraceSetup::Trigger trigger;
    // The trigger names its IO by position in the list, so 3 IOs allow indexes 0 to 2.
    trigger.io = int(whole_member(object, KEY_IO, where, 0, ios - 1));
    // A missing or non-string condition becomes empty and matches no entry.
    const QString condition = object.value(KEY_CONDITION).toString();
    const auto found = std::find_if(std::begin(CONDITIONS), std::end(CONDITIONS),
                                    [&](const auto &c) { return condition == QLatin1String(c.second); });
    if (found == std::end(CONDITIONS))
        throw TraceSetupError(TraceSetup::tr("%1: '%2' must be one of rises, falls, crosses and equals.").arg(where, KEY_CONDITION));
    trigger.condition = found->first;
    const QJsonValue level = object.value(KEY_LEVEL);
    if (!level.isDouble() || !std::isfinite(level.toDouble()))
        throw TraceSetupError(TraceSetup::tr("%1: '%2' must be a number.").arg(where, KEY_LEVEL));
    trigger.level = level.toDouble();
    // Pre-trigger and capture lengths may each be 0 up to MAX_CAPTURE_MS.
    trigger.pre_ms = whole_member(object, KEY_PRE, where, 0, TraceSetup::MAX_CAPTURE_MS);
    trigger.length_ms = whole_member(object, KEY_LENGTH, where, 0, TraceSetup::MAX_CAPTURE_MS);
    const QJsonValue repeat = object.value(KEY_REPEAT);
    if (!repeat.isBool())
        throw TraceSetupError(TraceSetup::tr("%1: '%2' must be true or false.").arg(where, KEY_REPEAT));
    trigger.repeat = repeat.toBool();
    return trigger;
}

}  // namespace

QByteArray TraceSetup::to_json() const
{
    QJsonArray items;
    for (const Io &io : ios) {
        // The format is written for every IO. The Y bounds are written only when a fixed range is
        // set, as the reader expects both or neither.
        QJsonObject item{{KEY_DEVICE, io.device}, {KEY_IO, io.name}, {KEY_SHOWN_AS, WatchList::format_name(io.format)}};
        if (io.y_range) {
            item.insert(KEY_Y_LOW, io.y_range->first);
            item.insert(KEY_Y_HIGH, io.y_range->second);
        }
        items.append(item);
    }
    // The trigger key is left out entirely when there is no trigger. from_json treats its absence
    // as no trigger.
    QJsonObject root{{KEY_FORMAT, FORMAT}, {KEY_VERSION, VERSION}, {KEY_IOS, items}, {KEY_WINDOW, window_s}};
    if (trigger) {
        const auto condition = std::find_if(std::begin(CONDITIONS), std::end(CONDITIONS),
                                            [&](const auto &c) { return c.first == trigger->condition; });
        root.insert(KEY_TRIGGER, QJsonObject{{KEY_IO, trigger->io},
                                             {KEY_CONDITION, QLatin1String(condition->second)},
                                             {KEY_LEVEL, trigger->level},
                                             {KEY_PRE, trigger->pre_ms},
                                             {KEY_LENGTH, trigger->length_ms},
                                             {KEY_REPEAT, trigger->repeat}});
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

TraceSetup TraceSetup::from_json(const QByteArray &json)
{
    // The cap is checked here as well, for data that does not come through load.
    if (json.size() > MAX_FILE_BYTES)
        throw TraceSetupError(TraceSetup::tr("The file is larger than %1 bytes; no trace setup is.").arg(MAX_FILE_BYTES));
    QString error;
    const QJsonDocument document = StrictJson::parse(json, &error);
    if (document.isNull())
        throw TraceSetupError(error);
    const QJsonObject root = document.object();
    // For an array document, object() is empty, so the format check fails as well.
    if (!document.isObject() || root.value(KEY_FORMAT) != FORMAT)
        throw TraceSetupError(TraceSetup::tr("The file is no trace setup."));
    const QJsonValue version = root.value(KEY_VERSION);
    // Only the number 1 is accepted, so 1.0 passes and the string "1" is refused.
    if (!version.isDouble() || version.toDouble() != VERSION)
        throw TraceSetupError(TraceSetup::tr("The trace setup has version %1, which this program cannot read.").arg(version.toVariant().toString()));
    const QString where = TraceSetup::tr("The trace setup");
    refuse_unknown_keys(root, {KEY_FORMAT, KEY_VERSION, KEY_IOS, KEY_WINDOW, KEY_TRIGGER}, where);
    TraceSetup setup;
    const QJsonValue items = root.value(KEY_IOS);
    if (!items.isArray())
        throw TraceSetupError(TraceSetup::tr("The trace setup holds no list of I/Os."));
    const QJsonArray array = items.toArray();
    // The count is checked before any entry is parsed.
    if (array.size() > TrendBuffer::MAX_TRACES)
        throw TraceSetupError(TraceSetup::tr("The trace setup holds %1 I/Os; a trend shows at most %2.").arg(array.size()).arg(TrendBuffer::MAX_TRACES));
    for (int i = 0; i < array.size(); ++i) {
        const Io io = io_from_json(array.at(i), i);
        // An IO is a duplicate when both its device and its name repeat. The message names the
        // later position.
        for (const Io &before : setup.ios)
            if (before.device == io.device && before.name == io.name)
                throw TraceSetupError(TraceSetup::tr("I/O %1 is in the trace setup twice.").arg(i + 1));
        setup.ios.append(io);
    }
    // The window must be a whole number from 1 to MAX_WINDOW_S seconds.
    setup.window_s = whole_member(root, KEY_WINDOW, where, 1, MAX_WINDOW_S);
    // The trigger is checked only after all IOs are parsed, since its index is bounded by their
    // count.
    if (root.contains(KEY_TRIGGER))
        setup.trigger = trigger_from_json(root.value(KEY_TRIGGER), int(setup.ios.size()));
    return setup;
}

void TraceSetup::save(const QString &path) const
{
    QSaveFile file(path);
    // The first failing step stops the chain, and its errorString goes into the message. An
    // uncommitted QSaveFile leaves any existing file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(to_json()) < 0 || !file.commit())
        throw TraceSetupError(TraceSetup::tr("Cannot write the trace setup to '%1': %2").arg(path, file.errorString()));
}

TraceSetup TraceSetup::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TraceSetupError(TraceSetup::tr("Cannot read the trace setup '%1': %2").arg(path, file.errorString()));
    // The size is checked before reading so that a huge file is never loaded.
    if (file.size() > MAX_FILE_BYTES)
        throw TraceSetupError(TraceSetup::tr("The file is larger than %1 bytes; no trace setup is.").arg(MAX_FILE_BYTES));
    // Reading one byte past the cap lets from_json's size check refuse a file that grew after the
    // check above.
    return from_json(file.read(MAX_FILE_BYTES + 1));
}
