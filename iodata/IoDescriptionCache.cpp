/*
 * Keeps one compact JSON file per connection, holding its id, name, base topic, save time and the
 * two pickled descriptions as base64. decode checks the size, the format number, each member's
 * type and that the pickles are both present or both absent, and parses them only when asked;
 * read_file turns any failure into a log line and no result. The two remember methods hold one
 * process-wide mutex across load and save, so one cannot drop what the other just wrote. save
 * writes through QSaveFile and then trims the folder to MAX_FILES.
 */
#include "iodata/IoDescriptionCache.h"

#include "connection/StrictJson.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lc, "pellicon.iodata")

// One read-modify-write of a file at a time in this program (the connect-time reader and the
// watch mode may both remember the same controller).
QMutex write_lock;

const QString SUFFIX = QStringLiteral(".json");

// A non-text value is refused by name. An empty text decodes to an empty array, which decode reads
// as "no description".
QByteArray from_base64(const QJsonValue &value, const char *key)
{
    if (!value.isString())
        throw DescriptionError(QStringLiteral("\"%1\" is no text").arg(QLatin1String(key)));
    // toLatin1 turns any non-Latin-1 character into '?', which is no base64, so such text fails
    // here instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DescriptionError(QStringLiteral("\"%1\" is no base64").arg(QLatin1String(key)));
    return *decoded;
}

QString text_of(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw DescriptionError(QStringLiteral("\"%1\" is no text").arg(QLatin1String(key)));
    return value.toString();
}

}  // namespace

// Outputs are searched first, so `*output` is true only for an output match and false for an input
// or for no match.
const IoEntry *CachedDescription::find(const QString &io, bool *output) const
{
    const IoEntry *entry = outputs.find(io);
    if (output)
        *output = entry != nullptr;
    return entry ? entry : inputs.find(io);
}

IoDescriptionCache::IoDescriptionCache(const QString &folder)
    : folder_(folder)
{
}

QString IoDescriptionCache::default_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/pellicon/io-descriptions");
}

// Any id, even one with slashes or "..", maps to 40 hex digits plus ".json" inside folder_. Two
// ids sharing a name through a hash collision are caught by load, which compares the stored id.
QString IoDescriptionCache::file_of(const QString &connection_id) const
{
    // Ids come from the settings store, which anyone can edit: never a path of their own.
    return folder_ + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(connection_id.toUtf8(), QCryptographicHash::Sha1).toHex()) + SUFFIX;
}

QByteArray IoDescriptionCache::encode(const CachedDescription &entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("format"), FORMAT);
    object.insert(QStringLiteral("connection"), entry.connection_id);
    object.insert(QStringLiteral("name"), entry.connection_name);
    object.insert(QStringLiteral("basetopic"), entry.base_topic);
    // JSON numbers are doubles: exact up to 2^53, which decode's bound of 1e15 stays far below.
    object.insert(QStringLiteral("saved"), static_cast<double>(entry.saved_ms));
    object.insert(QStringLiteral("inputs"), QString::fromLatin1(entry.inputs_pickle.toBase64()));
    object.insert(QStringLiteral("outputs"), QString::fromLatin1(entry.outputs_pickle.toBase64()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

CachedDescription IoDescriptionCache::decode(const QByteArray &bytes, bool with_description)
{
    // Checked before parsing, so oversized input never reaches the JSON parser.
    if (bytes.size() > MAX_FILE_BYTES)
        throw DescriptionError(QStringLiteral("larger than %1 bytes").arg(MAX_FILE_BYTES));
    QString why;
    const QJsonDocument document = StrictJson::parse(bytes, &why);
    if (!document.isObject())
        throw DescriptionError(why.isEmpty() ? QStringLiteral("no JSON object") : why);
    const QJsonObject object = document.object();
    // Compared as a JSON value: a number 1 passes, the text "1" or the number 2 does not.
    if (object.value(QLatin1String("format")) != QJsonValue(FORMAT))
        throw DescriptionError(QStringLiteral("not of format %1").arg(FORMAT));
    CachedDescription entry;
    entry.connection_id = text_of(object, "connection");
    entry.connection_name = text_of(object, "name");
    entry.base_topic = text_of(object, "basetopic");
    const QJsonValue saved = object.value(QLatin1String("saved"));
    // 1e15 ms is about 31,700 years after the epoch; the bound keeps the cast to qint64 defined
    // and exact, and NaN fails both comparisons only if it is refused by isDouble.
    if (!saved.isDouble() || saved.toDouble() < 0 || saved.toDouble() > 1e15)
        throw DescriptionError(QStringLiteral("\"saved\" is no time"));
    entry.saved_ms = static_cast<qint64>(saved.toDouble());
    entry.inputs_pickle = from_base64(object.value(QLatin1String("inputs")), "inputs");
    entry.outputs_pickle = from_base64(object.value(QLatin1String("outputs")), "outputs");
    // A base-topic-only entry has both pickles empty; one without the other is no state remember_*
    // writes.
    if (entry.inputs_pickle.isEmpty() != entry.outputs_pickle.isEmpty())
        throw DescriptionError(QStringLiteral("only one of inputs and outputs"));
    // Without the flag, or with empty pickles, inputs and outputs stay empty maps, so find finds
    // nothing.
    if (with_description && entry.has_description()) {
        entry.inputs = IoDescriptionMap::from_pickle(entry.inputs_pickle);
        entry.outputs = IoDescriptionMap::from_pickle(entry.outputs_pickle);
        IoDescriptionMap::check_names_disjoint(entry.inputs, entry.outputs);
    }
    return entry;
}

// A missing file gives nothing without a log line. The size is checked before opening and at most
// MAX_FILE_BYTES + 1 bytes are read, so a file that grew in between still fails decode's size
// check.
std::optional<CachedDescription> IoDescriptionCache::read_file(const QString &path, bool with_description) const
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    try {
        if (file.size() > MAX_FILE_BYTES)
            throw DescriptionError(QStringLiteral("larger than %1 bytes").arg(MAX_FILE_BYTES));
        if (!file.open(QIODevice::ReadOnly))
            throw DescriptionError(file.errorString());
        return decode(file.read(MAX_FILE_BYTES + 1), with_description);
    } catch (const std::exception &e) {
        // Any std::exception from opening, reading or decoding is logged and the file treated as
        // absent.
        qCWarning(lc, "Ignoring the cached IO description %s: %s", qUtf8Printable(QDir::toNativeSeparators(path)), e.what());
    }
    return std::nullopt;
}

std::optional<CachedDescription> IoDescriptionCache::load(const QString &connection_id) const
{
    auto entry = read_file(file_of(connection_id));
    // The stored id must be the asked one, or the file is taken as absent even though its name
    // matches.
    if (entry && entry->connection_id != connection_id) {
        qCWarning(lc, "Ignoring the cached IO description %s: it is of another connection",
                  qUtf8Printable(QDir::toNativeSeparators(file_of(connection_id))));
        return std::nullopt;
    }
    return entry;
}

// An empty topic would match every entry that knows none, so it finds nothing.
std::optional<CachedDescription> IoDescriptionCache::find_base_topic(const QString &base_topic) const
{
    if (base_topic.isEmpty())
        return std::nullopt;
    // A quick look at every file, the description decoded only of the one found.
    std::optional<CachedDescription> newest;
    QString newest_path;
    const QStringList names = QDir(folder_).entryList({QLatin1Char('*') + SUFFIX}, QDir::Files);
    for (const QString &name : names) {
        const QString path = folder_ + QLatin1Char('/') + name;
        auto entry = read_file(path, false);
        // Newest by saved_ms wins; on equal times the first in directory order stays. The winner
        // is read again with its description, which can still fail and give nothing.
        if (entry && entry->base_topic == base_topic && (!newest || entry->saved_ms > newest->saved_ms)) {
            newest = std::move(entry);
            newest_path = path;
        }
    }
    return newest ? read_file(newest_path) : std::nullopt;
}

bool IoDescriptionCache::remember_description(const QString &connection_id, const QString &name, const QByteArray &inputs_pickle,
                                              const QByteArray &outputs_pickle, QString *error) const
{
    CachedDescription fresh;
    try {
        // The answers are parsed and checked before the lock is taken, so a bad answer touches no
        // file.
        if (inputs_pickle.isEmpty() || outputs_pickle.isEmpty())
            throw DescriptionError(QStringLiteral("an empty answer"));
        fresh.inputs = IoDescriptionMap::from_pickle(inputs_pickle);
        fresh.outputs = IoDescriptionMap::from_pickle(outputs_pickle);
        IoDescriptionMap::check_names_disjoint(fresh.inputs, fresh.outputs);
    } catch (const DescriptionError &e) {
        if (error)
            *error = e.text();
        return false;
    }
    // Held across load and save: a base topic written meanwhile by remember_base_topic is kept,
    // not overwritten.
    QMutexLocker lock(&write_lock);
    const auto old = load(connection_id);
    fresh.connection_id = connection_id;
    fresh.connection_name = name;
    fresh.base_topic = old ? old->base_topic : QString();
    fresh.saved_ms = QDateTime::currentMSecsSinceEpoch();
    fresh.inputs_pickle = inputs_pickle;
    fresh.outputs_pickle = outputs_pickle;
    return save(fresh, error);
}

bool IoDescriptionCache::remember_base_topic(const QString &connection_id, const QString &name, const QString &base_topic,
                                             QString *error) const
{
    QMutexLocker lock(&write_lock);
    // A missing or damaged file gives a blank entry, so it is replaced by one with only the base
    // topic.
    auto entry = load(connection_id).value_or(CachedDescription{});
    // Nothing changed: no write, which also leaves the file's modification time, and so its place
    // in remove_oldest, as it was.
    if (entry.connection_id == connection_id && entry.connection_name == name && entry.base_topic == base_topic)
        return true;
    entry.connection_id = connection_id;
    entry.connection_name = name;
    entry.base_topic = base_topic;
    // A kept save time is the description's; a new base-topic-only entry gets the current time so
    // find_base_topic can rank it.
    if (entry.saved_ms == 0)
        entry.saved_ms = QDateTime::currentMSecsSinceEpoch();
    return save(entry, error);
}

bool IoDescriptionCache::save(const CachedDescription &entry, QString *error) const
{
    const QByteArray bytes = encode(entry);
    // Checked on the encoded bytes: base64 grows pickles by a third, so two pickles of 1.6 MB each
    // become about 4.27 MB and are refused.
    if (bytes.size() > MAX_FILE_BYTES) {
        if (error)
            *error = QStringLiteral("the description is larger than %1 bytes").arg(MAX_FILE_BYTES);
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder_));
        return false;
    }
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves the old
    // file in place.
    QSaveFile file(file_of(entry.connection_id));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Runs only after a successful write; the file just written is the newest, so it is kept.
    remove_oldest();
    return true;
}

void IoDescriptionCache::remove_oldest() const
{
    // Counting the names is cheap; their times are read only when there are too many.
    if (QDir(folder_).entryList({QLatin1Char('*') + SUFFIX}, QDir::Files, QDir::Unsorted).size() <= MAX_FILES)
        return;
    const QFileInfoList files = QDir(folder_).entryInfoList({QLatin1Char('*') + SUFFIX}, QDir::Files, QDir::Time);  // newest first
    // QDir::Time sorts by modification time, newest first; indices from MAX_FILES on are removed,
    // e.g. 203 files lose the 3 oldest. A failed removal is ignored.
    for (int i = MAX_FILES; i < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}
