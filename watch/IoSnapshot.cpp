/*
 * Turns the values of one controller's IOs into an IoSnapshot and back: take reads them from a
 * ProcessImage with the device names, to_json and save write the JSON file, load and from_json
 * read it with strict checks. diff compares two snapshots IO by IO, plan_write_back compares a
 * snapshot with the live values to decide which outputs to write, and value_text, shown_text and
 * differs format and compare single values for the compare table.
 */
#include "watch/IoSnapshot.h"

#include "connection/StrictJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace {
// from_json refuses a file whose "format" is not this text or whose "version" is not VERSION.
const QString FORMAT = QStringLiteral("pellicon-io-snapshot");
constexpr int VERSION = 1;

// For the member functions; the free functions name the context themselves, since lupdate
// finds a text only where it knows the context.
QString tr(const char *text)
{
    return QCoreApplication::translate("IoSnapshot", text);
}

QJsonValue value_to_json(const QVariant &value)
{
    // A bit becomes a JSON bool; any other value is taken as bytes and written as lowercase
    // hexadecimal pairs separated by spaces, so bytes 0x12 and 0xAB give "12 ab".
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    return QString::fromLatin1(value.toByteArray().toHex(' '));
}

// Bytes are written as hexadecimal pairs; a bit as true or false.
QVariant value_from_json(const QJsonValue &json, const QString &name)
{
    if (json.isBool())
        return json.toBool();
    const QString text = json.toString();
    // Spaces are dropped before the check, so "12 ab" and "12ab" both give two bytes; a number or
    // null reads as empty text and is refused.
    const QByteArray compact = text.toLatin1().replace(' ', QByteArray());
    // At least one byte and an even count of hex digits: "1 2" still passes as "12", "123" does
    // not.
    const bool hex = json.isString() && !compact.isEmpty() && compact.size() % 2 == 0
                     && std::all_of(compact.begin(), compact.end(), [](char c) { return std::isxdigit(uchar(c)); });
    if (!hex)
        throw SnapshotError(QCoreApplication::translate("IoSnapshot", "The value of I/O '%1' is neither true, false nor hexadecimal bytes.")
                                .arg(name));
    return QByteArray::fromHex(compact);
}

QString key_of(const QString &device, const QString &name)
{
    // Device and IO name joined by a newline, so diff matches an IO only where both agree.
    return device + QLatin1Char('\n') + name;
}
}  // namespace

IoSnapshot IoSnapshot::take(const QString &controller, const DeviceList &devices, const IoDescriptionMap &inputs,
                            const IoDescriptionMap &outputs, const ProcessImage &image, const QDateTime &time)
{
    IoSnapshot snapshot;
    snapshot.controller_ = controller;
    // Kept in UTC so that the written time does not depend on the machine's time zone.
    snapshot.time_ = time.toUTC();
    // Inputs come before outputs, each in the order of positions and their entries; an entry for
    // which the image gives no valid value is left out.
    for (const IoDescriptionMap *map : {&inputs, &outputs})
        for (int position : map->positions())
            for (const IoEntry &entry : map->entries(position)) {
                const QVariant value = image.value(entry);
                if (value.isValid())
                    snapshot.ios_.append({position, devices.name(position), entry.name, map == &outputs, value});
            }
    return snapshot;
}

QByteArray IoSnapshot::to_json() const
{
    QJsonArray ios;
    for (const SnapshotIo &io : ios_)
        ios.append(QJsonObject{{QStringLiteral("position"), io.position},
                               {QStringLiteral("device"), io.device},
                               {QStringLiteral("name"), io.name},
                               {QStringLiteral("kind"), io.output ? QStringLiteral("output") : QStringLiteral("input")},
                               {QStringLiteral("value"), value_to_json(io.value)}});
    const QJsonObject root{{QStringLiteral("format"), FORMAT},
                           {QStringLiteral("version"), VERSION},
                           {QStringLiteral("controller"), controller_},
                           {QStringLiteral("time"), time_.toString(Qt::ISODateWithMs)},
                           {QStringLiteral("ios"), ios}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

IoSnapshot IoSnapshot::from_json(const QByteArray &json)
{
    QString error;
    // StrictJson fills error with the reason when the text is not JSON; that text is thrown as it
    // is.
    const QJsonDocument document = StrictJson::parse(json, &error);
    if (document.isNull())
        throw SnapshotError(error);
    const QJsonObject root = document.object();
    // A document that is not an object, or names another format, is refused before its version or
    // contents are looked at.
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != FORMAT)
        throw SnapshotError(tr("The file is no I/O snapshot."));
    if (root.value(QStringLiteral("version")).toInt() != VERSION)
        throw SnapshotError(tr("The snapshot has version %1, which this program cannot read.")
                                .arg(root.value(QStringLiteral("version")).toVariant().toString()));
    IoSnapshot snapshot;
    snapshot.controller_ = root.value(QStringLiteral("controller")).toString();
    // A missing or malformed time leaves an invalid QDateTime; it is not an error.
    snapshot.time_ = QDateTime::fromString(root.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!root.value(QStringLiteral("ios")).isArray())
        throw SnapshotError(tr("The snapshot holds no list of I/Os."));
    QSet<QString> seen;
    for (const QJsonValue &item : root.value(QStringLiteral("ios")).toArray()) {
        const QJsonObject o = item.toObject();
        SnapshotIo io;
        io.name = o.value(QStringLiteral("name")).toString();
        io.device = o.value(QStringLiteral("device")).toString();
        // A missing or non-numeric position reads as -1, which the check below refuses.
        io.position = o.value(QStringLiteral("position")).toInt(-1);
        const QString kind = o.value(QStringLiteral("kind")).toString();
        // An item that is not an object reads as an empty object and is refused here through its
        // missing fields.
        if (!item.isObject() || io.name.isEmpty() || io.position < 0
            || (kind != QLatin1String("input") && kind != QLatin1String("output")))
            throw SnapshotError(tr("An entry of the snapshot lacks the device position, name or kind of its I/O."));
        // Names must be unique across the whole snapshot, not only within one device.
        if (seen.contains(io.name))
            throw SnapshotError(tr("The snapshot names I/O '%1' twice.").arg(io.name));
        seen.insert(io.name);
        io.output = kind == QLatin1String("output");
        // The value is checked last, so an entry lacking its name, position or kind reports that
        // first.
        io.value = value_from_json(o.value(QStringLiteral("value")), io.name);
        snapshot.ios_.append(io);
    }
    return snapshot;
}

void IoSnapshot::save(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves an existing snapshot as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(to_json()) < 0 || !file.commit())
        throw SnapshotError(tr("Cannot write the snapshot to '%1': %2").arg(path, file.errorString()));
}

IoSnapshot IoSnapshot::load(const QString &path)
{
    // A snapshot of the largest process image stays far below this; anything bigger is no snapshot.
    constexpr qint64 LARGEST = 64 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SnapshotError(tr("Cannot read the snapshot '%1': %2").arg(path, file.errorString()));
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > LARGEST)
        throw SnapshotError(tr("The file '%1' is too large for an I/O snapshot.").arg(path));
    return from_json(file.readAll());
}

QVector<SnapshotDifference> IoSnapshot::diff(const IoSnapshot &left, const IoSnapshot &right, bool all)
{
    // The right side's IOs are indexed by device and name; each match is taken out below, so what
    // remains afterwards are the IOs only the right side has.
    QHash<QString, const SnapshotIo *> right_ios;
    for (const SnapshotIo &io : right.ios_)
        right_ios.insert(key_of(io.device, io.name), &io);
    QVector<SnapshotDifference> differences;
    for (const SnapshotIo &io : left.ios_) {
        const SnapshotIo *other = right_ios.take(key_of(io.device, io.name));
        // Only on the left: the right value stays invalid and the left position is kept.
        if (!other)
            differences.append({io.device, io.name, io.output, io.value, QVariant(), false, io.position});
        else if (other->value != io.value || all)
            differences.append({io.device, io.name, io.output, io.value, other->value, other->value == io.value, io.position});
    }
    // Walking right.ios_ rather than the hash keeps the right-only IOs in the right side's order,
    // after all of the left's.
    for (const SnapshotIo &io : right.ios_)
        if (right_ios.contains(key_of(io.device, io.name)))
            differences.append({io.device, io.name, io.output, QVariant(), io.value, false, io.position});
    return differences;
}

WriteBackPlan IoSnapshot::plan_write_back(const QString &controller, const DeviceList &devices,
                                          const IoDescriptionMap &outputs, const ProcessImage &live,
                                          const QSet<QString> &only, bool inputs_writable) const
{
    WriteBackPlan plan;
    // A snapshot of another controller yields one problem and no writes at all.
    if (controller != controller_) {
        plan.problems << tr("The snapshot belongs to controller '%1', not to '%2': nothing is written.").arg(controller_, controller);
        return plan;
    }
    for (const SnapshotIo &io : ios_) {
        // With inputs_writable false the snapshot's inputs are skipped, with true its outputs; a
        // non-empty only narrows further by IO name.
        if (io.output == inputs_writable || (!only.isEmpty() && !only.contains(io.name)))
            continue;
        int position = -1;
        const IoEntry *entry = outputs.find(io.name, &position);
        // The IO must still sit at the same position and that position still carry the same device
        // name; otherwise it counts as gone.
        if (!entry || position != io.position || devices.name(position) != io.device) {
            plan.problems << tr("Output '%1' of device '%2' no longer exists.").arg(io.name, io.device);
            continue;
        }
        // A bit output takes only a bool, a byte output only bytes of exactly its byte_length: two
        // bytes saved for an output now four long are refused.
        const bool fits = entry->is_bit() ? io.value.userType() == QMetaType::Bool
                                          : io.value.userType() == QMetaType::QByteArray
                                                && io.value.toByteArray().size() == entry->byte_length;
        if (!fits) {
            plan.problems << tr("Output '%1' of device '%2' has changed its kind or length.").arg(io.name, io.device);
            continue;
        }
        // An output that already holds the snapshot's value is not written again.
        if (live.value(*entry) != io.value)
            plan.writes.append({position, io.name, io.value});
    }
    return plan;
}

QString IoSnapshot::value_text(const QVariant &value)
{
    // Invalid means the IO is missing on that side of a diff.
    if (!value.isValid())
        return tr("(missing)");
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromLatin1(value.toByteArray().toHex(' '));
}

QString IoSnapshot::shown_text(const QVariant &value, const RowSettings *row)
{
    // Bits and missing values need no row formatting.
    if (!row || !value.isValid() || value.userType() == QMetaType::Bool)
        return value_text(value);
    // Bytes of another length than the row's cannot be what it shows (an IO that changed).
    if (value.userType() == QMetaType::QByteArray && value.toByteArray().size() != row->byte_length)
        return value_text(value);
    const QString text = ValueCodec::shown_text(*row, value);
    // When the codec gives no text for non-empty bytes, the raw hex is shown instead of an empty
    // cell.
    return text.isEmpty() && !value.toByteArray().isEmpty() ? value_text(value) : text;
}

bool IoSnapshot::differs(const QVariant &left, const QVariant &right, const RowSettings *row, double tolerance)
{
    // A missing side always differs, even from another missing side.
    if (!left.isValid() || !right.isValid())
        return true;
    if (left == right)
        return false;
    // Without a row or a positive tolerance, and for bits, any inequality counts.
    if (!row || tolerance <= 0 || left.userType() == QMetaType::Bool)
        return true;
    // Bytes of a length other than the row's cannot be decoded by it, so they differ.
    if (left.toByteArray().size() != row->byte_length || right.toByteArray().size() != row->byte_length)
        return true;
    const std::optional<double> a = ValueCodec::numeric_value(*row, left), b = ValueCodec::numeric_value(*row, right);
    if (!a || !b)
        return true;
    // With tolerance 0.5, 10.0 and 10.4 do not differ while 10.0 and 10.6 do; written as !(... <=
    // ...) so that a NaN on either side counts as different.
    return !(std::abs(*a - *b) <= tolerance);
}
