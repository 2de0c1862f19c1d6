/*
 * Reads and writes watch lists as indented JSON carrying a format tag and a version number, and
 * matches their rows to the IOs of the current configuration. from_json checks the root's format,
 * version and keys, then the helpers in the anonymous namespace check each row. The first fault
 * rejects the whole file with a WatchListError whose text names the row, counted from 1. load
 * bounds the file size before parsing, and save goes through QSaveFile so an existing file is
 * replaced only on commit. resolve is kept apart from loading, so a list read before any
 * configuration keeps every row.
 */
#include "watch/WatchList.h"

#include "connection/StrictJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

namespace {

// Written into every file and compared on reading; a JSON file with another format value, or none,
// is rejected before its version is looked at.
const QString FORMAT = QStringLiteral("pellicon-watch-list");
constexpr int VERSION = 1;

const QLatin1String KEY_FORMAT("format"), KEY_VERSION("version"), KEY_NAME("name"), KEY_ROWS("rows");
const QLatin1String KEY_IO("io"), KEY_DEVICE("device"), KEY_SHOWN_AS("shown_as"), KEY_COMMENT("comment");
// Optional, so that lists without broker rows stay as they were and older lists load as they are.
const QLatin1String KEY_BASE_TOPIC("base_topic");

// The formats a shown_as text may name. A row's text is matched by comparing it with format_name
// of each entry, so a new format needs an entry here and a case in format_name.
constexpr DisplayFormat FORMATS[] = {DisplayFormat::Decimal, DisplayFormat::Hexadecimal, DisplayFormat::Binary, DisplayFormat::Float};

// The texts of the helpers below, in the catalogue's context of the list's own texts.
struct ListText
{
    Q_DECLARE_TR_FUNCTIONS(WatchList)
};

// Keys beyond `known` are refused: a file of a later version that kept the version number, or
// a typing error, would otherwise lose what it says without a word.
void refuse_unknown_keys(const QJsonObject &object, std::initializer_list<QLatin1String> known, const QString &where)
{
    // Each key is looked up by linear search among the few known keys.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            throw WatchListError(ListText::tr("%1 holds the unknown key '%2'.").arg(where, it.key()));
}

// An absent optional member gives an empty string. An optional member that is present but not a
// text still throws. A required member that is absent fails the isString test and throws as well.
QString string_member(const QJsonObject &object, QLatin1String key, const QString &where, bool required)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && !required)
        return {};
    if (!value.isString())
        throw WatchListError(ListText::tr("%1: '%2' must be a text.").arg(where, key));
    return value.toString();
}

WatchRow row_from_json(const QJsonValue &item, int index)
{
    // Rows are counted from 1 in the user's messages: index 0 is reported as Row 1.
    const QString where = ListText::tr("Row %1").arg(index + 1);
    if (!item.isObject())
        throw WatchListError(ListText::tr("%1 is no object.").arg(where));
    const QJsonObject object = item.toObject();
    refuse_unknown_keys(object, {KEY_IO, KEY_DEVICE, KEY_SHOWN_AS, KEY_COMMENT, KEY_BASE_TOPIC}, where);
    WatchRow row;
    row.io = string_member(object, KEY_IO, where, true);
    if (row.io.isEmpty())
        throw WatchListError(ListText::tr("%1 names no I/O.").arg(where));
    row.device = string_member(object, KEY_DEVICE, where, false);
    row.comment = string_member(object, KEY_COMMENT, where, false);
    // The raw value tells an absent base topic from one given as an empty text. from_broker tests
    // for a non-empty topic, so an empty one would quietly turn the row into a row of the
    // connected controller; it is refused instead.
    const QJsonValue base_topic = object.value(KEY_BASE_TOPIC);
    row.base_topic = string_member(object, KEY_BASE_TOPIC, where, false);
    if (!base_topic.isUndefined() && row.base_topic.isEmpty())
        throw WatchListError(ListText::tr("%1 names an empty base topic.").arg(where));
    // A missing or empty shown_as leaves the row's default Decimal format.
    const QString shown_as = string_member(object, KEY_SHOWN_AS, where, false);
    if (!shown_as.isEmpty()) {
        const auto format = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                         [&](DisplayFormat f) { return WatchList::format_name(f) == shown_as; });
        if (format == std::end(FORMATS))
            throw WatchListError(ListText::tr("%1 shows its value as '%2', which this program does not know.").arg(where, shown_as));
        row.format = *format;
    }
    return row;
}

}  // namespace

QString WatchList::format_name(DisplayFormat format)
{
    switch (format) {
    case DisplayFormat::Decimal:
        return QStringLiteral("decimal");
    case DisplayFormat::Hexadecimal:
        return QStringLiteral("hexadecimal");
    case DisplayFormat::Binary:
        return QStringLiteral("binary");
    case DisplayFormat::Float:
        return QStringLiteral("float");
    }
    // Reached only for a value outside the enum's named cases, which falls back to the default
    // format's name.
    return QStringLiteral("decimal");
}

QByteArray WatchList::to_json() const
{
    QJsonArray items;
    for (const WatchRow &row : rows) {
        // shown_as is always written, even for Decimal, while device and comment are left out when
        // empty. from_json reads them back as empty strings, so such rows compare equal after a
        // round trip.
        QJsonObject item{{KEY_IO, row.io}, {KEY_SHOWN_AS, format_name(row.format)}};
        if (!row.device.isEmpty())
            item.insert(KEY_DEVICE, row.device);
        if (!row.comment.isEmpty())
            item.insert(KEY_COMMENT, row.comment);
        if (row.from_broker())
            item.insert(KEY_BASE_TOPIC, row.base_topic);
        items.append(item);
    }
    const QJsonObject root{{KEY_FORMAT, FORMAT}, {KEY_VERSION, VERSION}, {KEY_NAME, name}, {KEY_ROWS, items}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

WatchList WatchList::from_json(const QByteArray &json)
{
    QString error;
    const QJsonDocument document = StrictJson::parse(json, &error);
    // The parse error's text comes from StrictJson and is passed on as it stands.
    if (document.isNull())
        throw WatchListError(error);
    const QJsonObject root = document.object();
    // root is read before the isObject test. A document holding an array gives an empty object
    // whose format is undefined, so both cases end in the same message.
    if (!document.isObject() || root.value(KEY_FORMAT) != FORMAT)
        throw WatchListError(ListText::tr("The file is no watch list."));
    const QJsonValue version = root.value(KEY_VERSION);
    // JSON numbers arrive as doubles, so 1 and 1.0 both pass. A version given as text, such as
    // "1", is refused and reported with its text.
    if (!version.isDouble() || version.toDouble() != VERSION)
        throw WatchListError(ListText::tr("The watch list has version %1, which this program cannot read.").arg(version.toVariant().toString()));
    const QString where = ListText::tr("The watch list");
    refuse_unknown_keys(root, {KEY_FORMAT, KEY_VERSION, KEY_NAME, KEY_ROWS}, where);
    WatchList list;
    list.name = string_member(root, KEY_NAME, where, false);
    const QJsonValue items = root.value(KEY_ROWS);
    if (!items.isArray())
        throw WatchListError(ListText::tr("The watch list holds no list of rows."));
    const QJsonArray array = items.toArray();
    // The count is checked before any row is built, so the reserve below never asks for more than
    // MAX_ROWS entries.
    if (array.size() > MAX_ROWS)
        throw WatchListError(ListText::tr("The watch list holds %1 rows; at most %2 are read.").arg(array.size()).arg(MAX_ROWS));
    list.rows.reserve(array.size());
    for (int i = 0; i < array.size(); ++i)
        list.rows.append(row_from_json(array.at(i), i));
    return list;
}

void WatchList::save(const QString &path) const
{
    // QSaveFile writes into a separate file and renames it over path only in commit. On any
    // failure the old file stays as it was, and the message names path with the device's error
    // text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(to_json()) < 0 || !file.commit())
        throw WatchListError(ListText::tr("Cannot write the watch list to '%1': %2").arg(path, file.errorString()));
}

WatchList WatchList::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WatchListError(ListText::tr("Cannot read the watch list '%1': %2").arg(path, file.errorString()));
    // The reported size is checked first and the read is bounded as well, so at most
    // MAX_FILE_BYTES plus one byte reach the parser.
    if (file.size() > MAX_FILE_BYTES)
        throw WatchListError(ListText::tr("The file '%1' is too large for a watch list.").arg(path));
    return from_json(file.read(MAX_FILE_BYTES + 1));
}

QVector<ResolvedRow> WatchList::resolve(const QVector<WatchRow> &rows, const DeviceList &devices, const IoDescriptionMap &inputs,
                                        const IoDescriptionMap &outputs)
{
    QVector<ResolvedRow> resolved;
    resolved.reserve(rows.size());
    for (const WatchRow &row : rows) {
        ResolvedRow at;
        // find fills position only when it finds the IO. It is used only when an entry was found,
        // and -1 is kept otherwise.
        int position = -1;
        // A value through the broker comes from a controller of its own, whatever the
        // connected one names alike.
        if (row.from_broker()) {
        } else if (const IoEntry *entry = inputs.find(row.io, &position)) {
            at.entry = entry;
        } else if (const IoEntry *output = outputs.find(row.io, &position)) {
            at.entry = output;
            at.output = true;
        }
        at.position = at.entry ? position : -1;
        // The device text comes from the configuration's device at the found position. For a
        // broker row it is the base topic, and for a missing IO it is the device saved with the
        // row, which shows where the IO was last seen.
        at.device = at.entry ? devices.name(position) : row.from_broker() ? row.base_topic : row.device;
        resolved.append(at);
    }
    return resolved;
}
