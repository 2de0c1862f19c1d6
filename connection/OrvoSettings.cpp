/*
 * Loads, checks and saves connection records in the settings array, and ties each stored entry to
 * its record by a random internal id. Entries stored without an id are matched by address instead.
 * Array access runs inside SettingsStore::locked, and each array walk is closed by ArrayGuard.
 * stored_connection_indices decides which slots count as entries. Loads read a slot into a copy
 * and validate it, while saves overwrite the slot found by id (or by address for id-less entries)
 * or append after the highest index. Import, write-back and the editor's bulk paths reuse the same
 * read_entry and write_entry pair, so a new field belongs in both and in operator==.
 */
#include "connection/OrvoSettings.h"

#include "connection/SettingsStore.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "orvosettings")

const QString ARRAY_KEY = QString::fromLatin1(OrvoSettings::ARRAY);
// Entries stored without an id read back with this id, which is read_entry's default, and saving
// matches them by address.
const QString LEGACY = QString::fromLatin1(OrvoSettings::LEGACY_ID);
// Returned by validation_error when name or address is empty; load_from_index turns it into a
// SettingsError.
const QString INVALID_VALUES = QStringLiteral("Could not get all required values from saved settings");

// Reads an integer field of entry `index`. A value that is no whole number or lies outside
// [minimum, maximum] is logged and replaced by `missing`, so that one damaged field never costs
// the user the whole connection.
int read_int(QSettings &s, int index, const char *key, int missing, qlonglong minimum, qlonglong maximum)
{
    // An absent key gives an invalid QVariant and the default without any warning.
    const QVariant stored = s.value(QString::fromLatin1(key));
    if (!stored.isValid())
        return missing;
    bool ok = false;
    // Values are parsed from their text with surrounding blanks ignored, so a number stored as a
    // string and a stored int read the same.
    const qlonglong value = stored.toString().trimmed().toLongLong(&ok);
    // For example, a stored port of "70000" lies outside 0..65535, so it is logged once and 55123
    // is returned.
    if (ok && value >= minimum && value <= maximum)
        return static_cast<int>(value);
    // Menus load the entries often: say it once per damaged value, not at every load.
    static QMutex warned_lock;
    // Shared by all calls and threads, hence the mutex. The set keys on the full message, so the
    // same bad value at another index or field warns again.
    static QSet<QString> warned;
    const QString warning = QStringLiteral("Saved connection %1: field '%2' has the unusable value '%3', using %4")
                                .arg(index)
                                .arg(QString::fromLatin1(key), stored.toString())
                                .arg(missing);
    QMutexLocker guard(&warned_lock);
    if (!warned.contains(warning)) {
        warned.insert(warning);
        qCWarning(lc, "%s", qUtf8Printable(warning));
    }
    return missing;
}

// Keys become decimal strings because QVariantMap keys are QString; for example, position 3 is
// stored under "3" and geos_from_variant parses it back.
QVariantMap geos_to_variant(const QMap<int, QByteArray> &geos)
{
    QVariantMap map;
    for (auto it = geos.cbegin(); it != geos.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

// Reads a stored geometry map; nullopt when the stored value is not a map.
std::optional<QMap<int, QByteArray>> geos_from_variant(const QVariant &value)
{
    // Only a real QVariantMap counts: a missing key yields nullopt, and read_entry then keeps the
    // record's current geometries. Non-integer keys and values that cannot become a QByteArray are
    // dropped one by one.
    if (value.userType() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<int, QByteArray> geos;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        bool ok = false;
        const int position = it.key().toInt(&ok);
        if (ok && it.value().canConvert<QByteArray>())
            geos.insert(position, it.value().toByteArray());
    }
    return geos;
}

// The only format names accepted on load and by remember_debug_format; decimal is expressed by
// having no entry at all.
const QStringList DEBUG_FORMAT_KEYS{QStringLiteral("hex"), QStringLiteral("bin"), QStringLiteral("float")};

// Reads the stored IO formats; what is no map, no known format or beyond the limit is left out.
QMap<QString, QString> formats_from_variant(const QVariant &value)
{
    QMap<QString, QString> formats;
    if (value.userType() != QMetaType::QVariantMap)
        return formats;
    const QVariantMap map = value.toMap();
    // The loop stops once MAX_DEBUG_FORMATS entries were kept, so a store holding more keeps only
    // the first ones in key order.
    for (auto it = map.cbegin(); it != map.cend() && formats.size() < OrvoSettings::MAX_DEBUG_FORMATS; ++it) {
        // Values of other types, such as numbers, are skipped rather than converted.
        if (it.value().userType() != QMetaType::QString)
            continue;
        const QString key = it.value().toString();
        if (!it.key().isEmpty() && DEBUG_FORMAT_KEYS.contains(key))
            formats.insert(it.key(), key);
    }
    return formats;
}

QVariantMap formats_to_variant(const QMap<QString, QString> &formats)
{
    QVariantMap map;
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Closes the array whatever happens in between.
struct ArrayGuard {
    // Holds only a reference, so the QSettings must outlive the guard. The guard does not begin
    // the array: the caller opens it just before constructing the guard.
    QSettings &s;
    ~ArrayGuard() { s.endArray(); }
};

// An entry without an id of its own: written before ids existed.
bool has_no_id(const QString &stored_id)
{
    // Both count: read_entry substitutes LEGACY for a missing key, while an empty string that is
    // stored explicitly stays empty.
    return stored_id.isEmpty() || stored_id == LEGACY;
}

// The array size that covers every stored entry.
int size_covering(const QList<int> &indices)
{
    // Relies on ascending indices. For example, {0, 2, 5} gives 6, so an append goes to slot 6 and
    // the gaps stay.
    return indices.isEmpty() ? 0 : indices.last() + 1;
}

}  // namespace

QList<int> stored_connection_indices(QSettings &s)
{
    // Qt numbers array groups from 1; "size" may claim any number, so only groups that exist
    // count, and of those only the ones the size covers (groups beyond it are left-overs).
    const int claimed = s.value(ARRAY_KEY + QStringLiteral("/size"), 0).toInt();
    QList<int> indices;
    if (claimed <= 0)
        return indices;
    // Listing the child groups walks every key of the array: asking for each claimed entry is
    // much cheaper, unless the size claims far more entries than any store holds.
    constexpr int ASK_EACH_UP_TO = 100000;
    // Above the threshold the child groups are listed once instead. Names that are no number or
    // lie outside 1..claimed are ignored, and sorting keeps the ascending order callers rely on.
    if (claimed > ASK_EACH_UP_TO) {
        s.beginGroup(ARRAY_KEY);
        const QStringList groups = s.childGroups();
        s.endGroup();
        for (const QString &group : groups) {
            bool ok = false;
            const int number = group.toInt(&ok);
            if (ok && number >= 1 && number <= claimed)
                indices.append(number - 1);
        }
        std::sort(indices.begin(), indices.end());
        return indices;
    }
    // For example, a size of 3 with only groups 1 and 3 present gives {0, 2}.
    for (int number = 1; number <= claimed; ++number) {
        const QString group = ARRAY_KEY + QLatin1Char('/') + QString::number(number);
        const QString prefix = group + QLatin1Char('/');
        // Almost every entry has one of these; only an entry without any of them is looked at whole.
        bool exists = s.contains(prefix + QStringLiteral("internal_id")) || s.contains(prefix + QStringLiteral("address"))
                      || s.contains(prefix + QStringLiteral("name"));
        if (!exists) {
            s.beginGroup(group);
            // A slot with any key or subgroup at all counts, so an entry holding only a port is
            // still an entry.
            exists = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
            s.endGroup();
        }
        if (exists)
            indices.append(number - 1);
    }
    return indices;
}

QString new_internal_id()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The record keeps only a pointer to the store, so the store must outlive it.
OrvoSettings::OrvoSettings(std::optional<int> load_index, SettingsStore *store)
    : store_(store ? store : &settings())
{
    if (load_index)
        load_from_index(*load_index);
}

bool OrvoSettings::is_unix_socket() const
{
    // Paths starting with "/" or "./" count as sockets; any other address, including a relative
    // path without "./", counts as a host.
    return address.startsWith(QLatin1Char('/')) || address.startsWith(QStringLiteral("./"));
}

void OrvoSettings::read_entry(QSettings &s, int index)
{
    // The caller must already have opened the array. A missing name, folder or address reads as
    // empty here, unlike the header defaults, so validation_error rejects an entry lacking name or
    // address.
    s.setArrayIndex(index);
    auto text = [&](const char *key, const QString &missing) {
        return s.value(QString::fromLatin1(key), missing).toString();
    };
    internal_id = text("internal_id", LEGACY);
    name = text("name", {});
    folder = text("folder", {});
    address = text("address", {});
    port = read_int(s, index, "port", 55123, 0, 65535);
    // Accepts a timeout from 1 to 86400 (24 * 3600) and an SSH port from 1 up. The controller port
    // may be 0, which validation_error later rejects only for IP addresses.
    timeout = read_int(s, index, "timeout", 5, 1, 24 * 3600);
    ssh_use_tunnel = s.value(QStringLiteral("ssh_use_tunnel"), true).toBool();
    ssh_port = read_int(s, index, "ssh_port", 22, 1, 65535);
    ssh_user = text("ssh_user", QStringLiteral("pi"));
    ssh_saved_password = s.value(QStringLiteral("ssh_saved_password"), false).toBool();
    last_dir_upload = text("last_dir_upload", QStringLiteral("."));
    last_file_upload = text("last_file_upload", QStringLiteral("."));
    last_dir_lumexa = text("last_dir_lumexa", QStringLiteral("."));
    last_dir_kavrin = text("last_dir_kavrin", QStringLiteral("."));
    last_dir_selected = text("last_dir_selected", QStringLiteral("."));
    last_lumexa_file = text("last_lumexa_file", {});
    last_tar_file = text("last_tar_file", {});
    last_zip_file = text("last_zip_file", {});
    watch_files = s.value(QStringLiteral("watch_files"), QStringList()).toStringList();
    watch_path = text("watch_path", {});
    // A missing or non-map value keeps the record's current debug_geos, whereas debug_formats
    // becomes empty in that case.
    if (auto geos = geos_from_variant(s.value(QStringLiteral("debug_geos"))))
        debug_geos = *geos;
    debug_formats = formats_from_variant(s.value(QStringLiteral("debug_formats")));
    ask_before_plc_stop = s.value(QStringLiteral("ask_before_plc_stop"), true).toBool();
}

QString OrvoSettings::validation_error() const
{
    if (name.isEmpty() || address.isEmpty())
        return INVALID_VALUES;
    if (!is_unix_socket() && port == 0)
        return QStringLiteral("Port is required for IP connections");
    return {};
}

void OrvoSettings::load_from_index(int index)
{
    // Loads into a copy that shares this record's store, so on failure this record is left
    // unchanged.
    OrvoSettings loaded(*this);
    const QString error = loaded.load_unchecked(index);
    if (!error.isEmpty())
        throw SettingsError(error.toStdString());
    *this = loaded;
}

QString OrvoSettings::load_unchecked(int index)
{
    store_->locked([&](QSettings &s) {
        s.beginReadArray(ARRAY_KEY);
        ArrayGuard guard{s};
        read_entry(s, index);
    });
    // Set even when the returned error is not empty, so the record remembers the slot it came
    // from.
    loaded_index_ = index;
    return validation_error();
}

void OrvoSettings::take_last_used(const OrvoSettings &o)
{
    last_dir_upload = o.last_dir_upload;
    last_file_upload = o.last_file_upload;
    last_dir_lumexa = o.last_dir_lumexa;
    last_dir_kavrin = o.last_dir_kavrin;
    last_dir_selected = o.last_dir_selected;
    last_lumexa_file = o.last_lumexa_file;
    last_tar_file = o.last_tar_file;
    last_zip_file = o.last_zip_file;
    watch_files = o.watch_files;
    watch_path = o.watch_path;
    debug_geos = o.debug_geos;
    debug_formats = o.debug_formats;
    ask_before_plc_stop = o.ask_before_plc_stop;
}

bool OrvoSettings::remember_debug_format(const QString &io_name, const QString &key)
{
    // Forgetting always succeeds, also for an IO that had no entry.
    if (key.isEmpty()) {
        debug_formats.remove(io_name);
        return true;
    }
    // An IO already in the map may change its format even at the limit, since that adds no entry.
    if (io_name.isEmpty() || !DEBUG_FORMAT_KEYS.contains(key)
        || (!debug_formats.contains(io_name) && debug_formats.size() >= MAX_DEBUG_FORMATS))
        return false;
    debug_formats.insert(io_name, key);
    return true;
}

// There are three cases. A record without an id is new: it gets a fresh id and is appended. A real
// id is looked up among the stored entries. LEGACY is matched by address, among id-less entries
// only.
int OrvoSettings::entry_to_overwrite(QSettings &s, const QList<int> &indices)
{
    if (internal_id.isEmpty()) {
        internal_id = new_internal_id();
        return -1;
    }
    s.beginReadArray(ARRAY_KEY);
    ArrayGuard guard{s};
    auto stored = [&](int index, const char *key) {
        s.setArrayIndex(index);
        return s.value(QString::fromLatin1(key)).toString();
    };
    if (internal_id != LEGACY) {
        for (int index : indices)
            if (stored(index, "internal_id") == internal_id)
                return index;
        return -1;
    }
    // A record from before ids existed goes back to its own entry. The address only tells which
    // entry that is among the entries that have no id either: a connection with an id of its own
    // is never replaced because it shares an address.
    auto is_mine = [&](int index) { return has_no_id(stored(index, "internal_id")) && stored(index, "address") == address; };
    int found = -1;
    // The slot the record was loaded from wins over an earlier slot with the same address, so two
    // id-less entries at one address are each written back to themselves.
    if (indices.contains(loaded_index_) && is_mine(loaded_index_))
        found = loaded_index_;
    for (int i = 0; found < 0 && i < indices.size(); ++i)
        if (is_mine(indices[i]))
            found = indices[i];
    // Once its slot is known the record gets its own id, so later saves find it by id rather than
    // by address.
    if (found >= 0)
        internal_id = new_internal_id();
    return found;
}

void OrvoSettings::write_entry(QSettings &s, int index, int size) const
{
    // QSettings stores the size when the guard ends the array; keys of other slots are left
    // untouched.
    s.beginWriteArray(ARRAY_KEY, size);
    ArrayGuard guard{s};
    s.setArrayIndex(index);
    s.setValue(QStringLiteral("internal_id"), internal_id);
    s.setValue(QStringLiteral("name"), name);
    s.setValue(QStringLiteral("folder"), folder);
    s.setValue(QStringLiteral("address"), address);
    s.setValue(QStringLiteral("port"), port);
    s.setValue(QStringLiteral("timeout"), timeout);
    // A Unix socket is local, so the tunnel flag is stored as false for it whatever the record
    // holds.
    s.setValue(QStringLiteral("ssh_use_tunnel"), is_unix_socket() ? false : ssh_use_tunnel);
    s.setValue(QStringLiteral("ssh_port"), ssh_port);
    s.setValue(QStringLiteral("ssh_user"), ssh_user);
    s.setValue(QStringLiteral("ssh_saved_password"), ssh_saved_password);
    s.setValue(QStringLiteral("last_dir_upload"), last_dir_upload);
    s.setValue(QStringLiteral("last_file_upload"), last_file_upload);
    s.setValue(QStringLiteral("last_dir_lumexa"), last_dir_lumexa);
    s.setValue(QStringLiteral("last_dir_kavrin"), last_dir_kavrin);
    s.setValue(QStringLiteral("last_dir_selected"), last_dir_selected);
    s.setValue(QStringLiteral("last_lumexa_file"), last_lumexa_file);
    s.setValue(QStringLiteral("last_tar_file"), last_tar_file);
    s.setValue(QStringLiteral("last_zip_file"), last_zip_file);
    s.setValue(QStringLiteral("watch_files"), watch_files);
    s.setValue(QStringLiteral("watch_path"), watch_path);
    s.setValue(QStringLiteral("debug_geos"), geos_to_variant(debug_geos));
    s.setValue(QStringLiteral("debug_formats"), formats_to_variant(debug_formats));
    s.setValue(QStringLiteral("ask_before_plc_stop"), ask_before_plc_stop);
}

void OrvoSettings::save_settings()
{
    store_->locked([&](QSettings &s) {
        const QList<int> indices = stored_connection_indices(s);
        // Listing, choosing the slot and writing all happen inside one locked call.
        int index = entry_to_overwrite(s, indices);
        if (index < 0)
            index = size_covering(indices);
        // The size written covers every stored entry, which also mends a size that claimed more.
        write_entry(s, index, std::max(size_covering(indices), index + 1));
        loaded_index_ = index;
    });
}

bool OrvoSettings::operator==(const OrvoSettings &o) const
{
    // store_ and loaded_index_ are left out, but the transient ssh_enable_kelmond is compared.
    return internal_id == o.internal_id && name == o.name && folder == o.folder && address == o.address
           && port == o.port && timeout == o.timeout && ssh_use_tunnel == o.ssh_use_tunnel && ssh_port == o.ssh_port
           && ssh_user == o.ssh_user && ssh_saved_password == o.ssh_saved_password
           && last_dir_upload == o.last_dir_upload && last_file_upload == o.last_file_upload
           && last_dir_lumexa == o.last_dir_lumexa && last_dir_kavrin == o.last_dir_kavrin
           && last_dir_selected == o.last_dir_selected && last_lumexa_file == o.last_lumexa_file
           && last_tar_file == o.last_tar_file && last_zip_file == o.last_zip_file && watch_files == o.watch_files
           && watch_path == o.watch_path && debug_geos == o.debug_geos && debug_formats == o.debug_formats
           && ask_before_plc_stop == o.ask_before_plc_stop && ssh_enable_kelmond == o.ssh_enable_kelmond;
}

QList<OrvoSettings> all_orvo_settings(SettingsStore &store)
{
    const QList<int> indices = store.locked([](QSettings &s) { return stored_connection_indices(s); });
    QList<OrvoSettings> records;
    for (int i : indices) {
        try {
            // The constructor validates each entry, so a failing one is logged with its index and
            // skipped, and the result can be shorter than the index list.
            records.append(OrvoSettings(i, &store));
        } catch (const SettingsError &e) {
            qCWarning(lc, "Skipping saved connection %d: %s", i, e.what());
        }
    }
    return records;
}

QList<OrvoSettings> all_orvo_settings()
{
    return all_orvo_settings(settings());
}

std::optional<OrvoSettings> find_orvo_settings(int index, const QString &internal_id, const QString &address,
                                               SettingsStore *store)
{
    SettingsStore &from = store ? *store : settings();
    try {
        OrvoSettings record(index, &from);
        // Without an id, the address is all that tells whether the entry is still the same one.
        if (record.internal_id == internal_id && (internal_id != LEGACY || record.address == address))
            return record;
    } catch (const SettingsError &) {
        // not that connection any more; look for it by its id below
    }
    // An id-less record cannot be searched for, because any other LEGACY entry may be a different
    // connection.
    if (has_no_id(internal_id))
        return std::nullopt;
    // A full scan returns the first valid entry with this id, for example after entries above it
    // were deleted and it moved down.
    for (const OrvoSettings &record : all_orvo_settings(from))
        if (record.internal_id == internal_id)
            return record;
    return std::nullopt;
}

QList<OrvoSettings> read_all_orvo_settings(SettingsStore &store)
{
    QList<OrvoSettings> records;
    // Reads every entry in one locked call with the array open once, and never validates, so
    // unusable entries are included.
    store.locked([&](QSettings &s) {
        const QList<int> indices = stored_connection_indices(s);
        s.beginReadArray(ARRAY_KEY);
        ArrayGuard guard{s};
        for (int index : indices) {
            // Built without a load index, so the constructor does not open the array a second
            // time.
            OrvoSettings record(std::nullopt, &store);
            record.read_entry(s, index);
            record.loaded_index_ = index;
            records.append(record);
        }
    });
    return records;
}

void replace_all_orvo_settings(QList<OrvoSettings> &records, SettingsStore &store)
{
    // Ids are settled before writing. The records keep their new ids and store, so their later
    // saves go to `store`.
    for (OrvoSettings &record : records) {
        if (has_no_id(record.internal_id))
            record.internal_id = new_internal_id();
        record.set_store(store);
    }
    store.locked([&](QSettings &s) {
        // Removing the whole group drops slots beyond the new count. Entries are then written
        // contiguously from 0, so each loaded_index_ becomes the record's position.
        s.remove(ARRAY_KEY);
        for (int i = 0; i < records.size(); ++i) {
            records[i].write_entry(s, i, records.size());
            records[i].loaded_index_ = i;
        }
    });
}

bool follow_given_id(OrvoSettings &live, const QList<IdGiven> &given)
{
    // Only a record still on LEGACY may follow; an empty id returns false.
    if (live.internal_id != LEGACY)
        return false;
    for (const IdGiven &entry : given) {
        // The first matching address wins, so two id-less records at one address both follow the
        // first id given.
        if (entry.address == live.address) {
            live.internal_id = entry.internal_id;
            return true;
        }
    }
    return false;
}

bool write_back_last_used(const OrvoSettings &live, SettingsStore &store)
{
    // A record that was never stored has no entry to come back to.
    if (live.internal_id.isEmpty())
        return false;
    return store.locked([&](QSettings &s) {
        const QList<int> indices = stored_connection_indices(s);
        int index = -1;
        {
            s.beginReadArray(ARRAY_KEY);
            ArrayGuard guard{s};
            for (int candidate : indices) {
                s.setArrayIndex(candidate);
                // A missing id reads as LEGACY here, as in read_entry.
                const QString stored_id = s.value(QStringLiteral("internal_id"), LEGACY).toString();
                // Without an id, the address is all that tells which entry it was.
                const bool same = live.internal_id == LEGACY
                                      ? has_no_id(stored_id) && s.value(QStringLiteral("address")).toString() == live.address
                                      : stored_id == live.internal_id;
                if (same) {
                    index = candidate;
                    break;
                }
            }
        }
        if (index < 0)
            return false;
        // The stored entry holds what the editor may have changed meanwhile: start from it.
        OrvoSettings stored(std::nullopt, &store);
        {
            // The array is opened again because the search's guard has already closed it, and
            // read_entry needs it open.
            s.beginReadArray(ARRAY_KEY);
            ArrayGuard guard{s};
            stored.read_entry(s, index);
        }
        stored.take_last_used(live);
        // Writes back into the same slot with the size covering every entry, so no other slot
        // moves.
        stored.write_entry(s, index, size_covering(indices));
        return true;
    });
}

void import_old_settings(SettingsStore &old_store, SettingsStore &store)
{
    const QString flag = QStringLiteral("pellicon/imported_settings");
    // The flag is set before anything is imported, so an import that stops partway is not repeated
    // on a later call.
    if (store.value(flag, false).toBool())
        return;
    store.setValue(flag, true);

    // An imported connection replaces a connection saved before the import that has its address,
    // each such connection at most once; imported connections never replace one another.
    QList<int> replaceable = store.locked([](QSettings &s) { return stored_connection_indices(s); });
    const QList<int> old_indices = old_store.locked([](QSettings &s) { return stored_connection_indices(s); });
    for (int old_index : old_indices) {
        OrvoSettings record(std::nullopt, &old_store);
        try {
            // load_from_index validates, so an old entry without a name or address is logged and
            // skipped.
            record.load_from_index(old_index);
        } catch (const SettingsError &e) {
            qCWarning(lc, "Could not import saved connection %d", old_index);
            qCDebug(lc, "Import of saved connection %d: %s", old_index, e.what());
            continue;
        }
        // From here on, saves of this record go to the new store.
        record.set_store(store);
        store.locked([&](QSettings &s) {
            const QList<int> indices = stored_connection_indices(s);
            int index = -1;
            s.beginReadArray(ARRAY_KEY);
            // Compares addresses only, ignoring ids, and takes the lowest remaining slot in the
            // snapshot with that address.
            for (int candidate : std::as_const(replaceable)) {
                s.setArrayIndex(candidate);
                if (s.value(QStringLiteral("address")).toString() == record.address) {
                    index = candidate;
                    break;
                }
            }
            s.endArray();
            if (index >= 0) {
                // Removing the slot keeps two imported connections sharing an address from landing
                // on the same slot; the replaced entry gets a fresh id.
                replaceable.removeOne(index);
                record.internal_id = new_internal_id();
            } else {
                // Otherwise the record is appended after the highest current entry, which includes
                // entries imported earlier in this loop.
                index = size_covering(indices);
            }
            record.write_entry(s, index, std::max(size_covering(indices), index + 1));
        });
    }
}

void import_old_settings()
{
    SettingsStore old_store(QStringLiteral("holvane"), QStringLiteral("kelmond"));
    import_old_settings(old_store, settings());
}
