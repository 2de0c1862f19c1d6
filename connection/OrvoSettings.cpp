#include "connection/OrvoSettings.h"

#include "connection/SettingsStore.h"

#include <QLoggingCategory>
#include <QUuid>

namespace {
Q_LOGGING_CATEGORY(lc, "orvosettings")

const QString ARRAY_KEY = QString::fromLatin1(OrvoSettings::ARRAY);
const QString LEGACY = QString::fromLatin1(OrvoSettings::LEGACY_ID);
const QString INVALID_VALUES = QStringLiteral("Could not get all required values from saved settings");

int to_int(const QVariant &value)
{
    bool ok = false;
    const int result = value.toInt(&ok);
    if (!ok)
        throw SettingsError(INVALID_VALUES.toStdString());
    return result;
}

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

// Closes the array whatever happens in between.
struct ArrayGuard {
    QSettings &s;
    ~ArrayGuard() { s.endArray(); }
};

}  // namespace

QString new_internal_id()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

OrvoSettings::OrvoSettings(std::optional<int> load_index, SettingsStore *store)
    : store_(store ? store : &settings())
{
    if (load_index)
        load_from_index(*load_index);
}

bool OrvoSettings::is_unix_socket() const
{
    return address.startsWith(QLatin1Char('/')) || address.startsWith(QStringLiteral("./"));
}

void OrvoSettings::load_from_index(int index)
{
    OrvoSettings loaded(std::nullopt, store_);
    store_->locked([&](QSettings &s) {
        s.beginReadArray(ARRAY_KEY);
        ArrayGuard guard{s};
        s.setArrayIndex(index);
        auto text = [&](const char *key, const QString &missing) {
            return s.value(QString::fromLatin1(key), missing).toString();
        };
        loaded.internal_id = text("internal_id", LEGACY);
        loaded.name = text("name", {});
        loaded.folder = text("folder", {});
        loaded.address = text("address", {});
        loaded.port = to_int(s.value(QStringLiteral("port"), 55123));
        loaded.timeout = to_int(s.value(QStringLiteral("timeout"), 5));
        loaded.ssh_use_tunnel = s.value(QStringLiteral("ssh_use_tunnel"), true).toBool();
        loaded.ssh_port = to_int(s.value(QStringLiteral("ssh_port"), 22));
        loaded.ssh_user = text("ssh_user", QStringLiteral("pi"));
        loaded.ssh_saved_password = s.value(QStringLiteral("ssh_saved_password"), false).toBool();
        loaded.last_dir_upload = text("last_dir_upload", QStringLiteral("."));
        loaded.last_file_upload = text("last_file_upload", QStringLiteral("."));
        loaded.last_dir_lumexa = text("last_dir_lumexa", QStringLiteral("."));
        loaded.last_dir_kavrin = text("last_dir_kavrin", QStringLiteral("."));
        loaded.last_dir_selected = text("last_dir_selected", QStringLiteral("."));
        loaded.last_lumexa_file = text("last_lumexa_file", {});
        loaded.last_tar_file = text("last_tar_file", {});
        loaded.last_zip_file = text("last_zip_file", {});
        loaded.watch_files = s.value(QStringLiteral("watch_files"), QStringList()).toStringList();
        loaded.watch_path = text("watch_path", {});
        if (auto geos = geos_from_variant(s.value(QStringLiteral("debug_geos"))))
            loaded.debug_geos = *geos;
        else
            loaded.debug_geos = debug_geos;

        if (loaded.name.isEmpty() || loaded.address.isEmpty())
            throw SettingsError(INVALID_VALUES.toStdString());
        if (!loaded.is_unix_socket() && loaded.port == 0)
            throw SettingsError("Port is required for IP connections");
    });
    loaded.ssh_enable_kelmond = ssh_enable_kelmond;
    *this = loaded;
}

void OrvoSettings::save_settings()
{
    store_->locked([&](QSettings &s) {
        const int count = s.beginReadArray(ARRAY_KEY);
        int index = count;
        auto find = [&](const QString &key, const QString &wanted) {
            for (int i = 0; i < count; ++i) {
                s.setArrayIndex(i);
                if (s.value(key).toString() == wanted)
                    return i;
            }
            return count;
        };
        if (internal_id.isEmpty()) {
            internal_id = new_internal_id();
        } else if (internal_id == LEGACY) {
            index = find(QStringLiteral("address"), address);
            if (index < count)
                internal_id = new_internal_id();
        } else {
            index = find(QStringLiteral("internal_id"), internal_id);
        }
        s.endArray();

        // An explicit size keeps the entries behind the one written.
        s.beginWriteArray(ARRAY_KEY, std::max(count, index + 1));
        ArrayGuard guard{s};
        s.setArrayIndex(index);
        s.setValue(QStringLiteral("internal_id"), internal_id);
        s.setValue(QStringLiteral("name"), name);
        s.setValue(QStringLiteral("folder"), folder);
        s.setValue(QStringLiteral("address"), address);
        s.setValue(QStringLiteral("port"), port);
        s.setValue(QStringLiteral("timeout"), timeout);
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
    });
}

bool OrvoSettings::operator==(const OrvoSettings &o) const
{
    return internal_id == o.internal_id && name == o.name && folder == o.folder && address == o.address
           && port == o.port && timeout == o.timeout && ssh_use_tunnel == o.ssh_use_tunnel && ssh_port == o.ssh_port
           && ssh_user == o.ssh_user && ssh_saved_password == o.ssh_saved_password
           && last_dir_upload == o.last_dir_upload && last_file_upload == o.last_file_upload
           && last_dir_lumexa == o.last_dir_lumexa && last_dir_kavrin == o.last_dir_kavrin
           && last_dir_selected == o.last_dir_selected && last_lumexa_file == o.last_lumexa_file
           && last_tar_file == o.last_tar_file && last_zip_file == o.last_zip_file && watch_files == o.watch_files
           && watch_path == o.watch_path && debug_geos == o.debug_geos && ssh_enable_kelmond == o.ssh_enable_kelmond;
}

static QList<OrvoSettings> load_all(SettingsStore &store)
{
    const int count = store.locked([](QSettings &s) {
        const int n = s.beginReadArray(ARRAY_KEY);
        s.endArray();
        return n;
    });
    QList<OrvoSettings> records;
    for (int i = 0; i < count; ++i) {
        try {
            records.append(OrvoSettings(i, &store));
        } catch (const SettingsError &e) {
            qCWarning(lc, "Skipping saved connection %d: %s", i, e.what());
        }
    }
    return records;
}

QList<OrvoSettings> all_orvo_settings()
{
    return load_all(settings());
}

void import_old_settings(SettingsStore &old_store, SettingsStore &store)
{
    const QString flag = QStringLiteral("pellicon/imported_settings");
    if (store.value(flag, false).toBool())
        return;
    store.setValue(flag, true);

    const int count = old_store.locked([](QSettings &s) {
        const int n = s.beginReadArray(ARRAY_KEY);
        s.endArray();
        return n;
    });
    for (int i = 0; i < count; ++i) {
        try {
            OrvoSettings record(i, &old_store);
            record.set_store(store);
            record.save_settings();
        } catch (const SettingsError &) {
            qCWarning(lc, "Could not import saved connection %d", i);
        }
    }
}

void import_old_settings()
{
    SettingsStore old_store(QStringLiteral("holvane"), QStringLiteral("kelmond"));
    import_old_settings(old_store, settings());
}
