/*
 * Holds the service's configuration map and translates the older "plcslave" key names. The
 * constructor renames old keys, records any key delivered under both names and warns about each
 * known key of the wrong type. integer() and text() fall back to the defaults table, to_send()
 * restores the delivered names, and load and save wrap get_config and set_config through the
 * ConnectionManager.
 */
#include "connection/ServiceConfig.h"

#include "connection/ConnectionManager.h"

#include <QLoggingCategory>

#include <limits>

#include <array>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lc, "serviceconfig")

// Older services name the process-image server "plcslave".
constexpr std::array<std::pair<const char *, const char *>, 2> OLD_NAMES{{
    {"plcslave", "plcserver"},
    {"plcslaveacl", "plcserveracl"},
}};

const QVariantMap &defaults()
{
    // A default's type decides a key's kind: a QString default makes a text key, and any other
    // makes an integer key. Keys missing here are unknown and go unchecked.
    static const QVariantMap map{
        {QStringLiteral("autostart"), 0},
        {QStringLiteral("autoreload"), 1},
        {QStringLiteral("autoreloaddelay"), 5},
        {QStringLiteral("zeroonexit"), 0},
        {QStringLiteral("zeroonerror"), 0},
        {QStringLiteral("replace_ios"), QString()},
        {QStringLiteral("reset_driver_action"), 2},
        {QStringLiteral("plcserver"), 0},
        {QStringLiteral("plcserveracl"), QString()},
        {QStringLiteral("mqtt"), 0},
        {QStringLiteral("xmlrpc"), 0},
        {QStringLiteral("xmlrpcacl"), QString()},
        {QStringLiteral("plcprogram"), QString()},
        {QStringLiteral("plcarguments"), QString()},
        {QStringLiteral("plcworkdir_set_uid"), 0},
        {QStringLiteral("plcprogram_watchdog"), 0},
        {QStringLiteral("plcworkdir"), QString()},
        {QStringLiteral("mqttbasetopic"), QStringLiteral("orvo01")},
        {QStringLiteral("mqttclient_id"), QString()},
        {QStringLiteral("mqttbroker_address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("mqttpassword"), QString()},
        {QStringLiteral("mqttport"), 1883},
        {QStringLiteral("mqttsend_on_event"), 0},
        {QStringLiteral("mqttsendinterval"), 30},
        {QStringLiteral("mqtttls_set"), 0},
        {QStringLiteral("mqttusername"), QString()},
        {QStringLiteral("mqttwrite_outputs"), 0},
    };
    return map;
}

bool is_integer(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    // Booleans count as integers, so true and false read as 1 and 0; doubles do not.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

}  // namespace

ServiceConfig::ServiceConfig(QVariantMap received) : values_(std::move(received))
{
    for (const auto &[old_name, new_name] : OLD_NAMES) {
        const QString old_key = QLatin1String(old_name);
        if (!values_.contains(old_key))
            continue;
        old_names_ = true;
        const QString new_key = QLatin1String(new_name);
        // With {plcslave 1, plcserver 0} the map becomes {plcserver 1}, and both_names_ keeps old
        // 1 and new 0 for plcserver.
        if (values_.contains(new_key))
            both_names_.insert(new_key, {values_.value(old_key), values_.value(new_key)});
        values_.insert(new_key, values_.take(old_key));
    }
    // Said once here; the value then reads as the key's default wherever it is used.
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        // Only keys with a default are checked; unknown keys pass through without a warning.
        if (default_value(it.key()).isValid() && !fits(it.key()))
            qCWarning(lc, "Configuration value of %s has the wrong type; its default applies", qUtf8Printable(it.key()));
    }
}

std::optional<ServiceConfig> ServiceConfig::load(ConnectionManager &manager)
{
    // Without a connection no call is made.
    if (!manager.connected())
        return std::nullopt;
    const QVariant answer = manager.call_remote_function(QStringLiteral("get_config"), {}, QVariantMap());
    if (answer.userType() != QMetaType::QVariantMap) {
        qCWarning(lc, "The service configuration is no dictionary");
        return std::nullopt;
    }
    ServiceConfig config(answer.toMap());
    // An empty dictionary counts as no configuration.
    if (config.empty())
        return std::nullopt;
    return config;
}

bool ServiceConfig::save(ConnectionManager &manager)
{
    const QVariant answer =
        manager.call_remote_function(QStringLiteral("set_config"), {to_send(), true}, false);
    // Only a real "true" counts: a service answering anything else has not saved.
    if (answer.userType() != QMetaType::Bool || !answer.toBool())
        return false;
    return true;
}

int ServiceConfig::integer(const QString &key) const
{
    const QVariant value = values_.value(key);
    if (is_integer(value)) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // A value outside the int range falls back too: a UInt of 4000000000 reads as the default.
        // An unknown key's invalid default reads as 0.
        if (ok && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
    }
    return default_value(key).toInt();
}

QString ServiceConfig::text(const QString &key) const
{
    const QVariant value = values_.value(key);
    if (value.userType() == QMetaType::QString)
        return value.toString();
    // An unknown key with no string value gives an empty string.
    return default_value(key).toString();
}

bool ServiceConfig::fits(const QString &key) const
{
    const QVariant value = values_.value(key);
    if (is_text_key(key))
        return value.userType() == QMetaType::QString;
    // Every key that is not a text key, unknown ones included, needs an integer within the int
    // range.
    if (!is_integer(value))
        return false;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

QVariantMap ServiceConfig::to_send() const
{
    QVariantMap sent = values_;
    // Without old names the map goes out unchanged.
    if (old_names_) {
        for (const auto &[old_name, new_name] : OLD_NAMES) {
            const QString new_key = QLatin1String(new_name);
            if (!sent.contains(new_key))
                continue;
            const QVariant value = sent.take(new_key);
            sent.insert(QLatin1String(old_name), value);
            const auto both = both_names_.constFind(new_key);
            if (both != both_names_.constEnd())
                sent.insert(new_key, value == both->old_value ? both->new_value : value);
        }
    }
    return sent;
}

QVariant ServiceConfig::default_value(const QString &key)
{
    return defaults().value(key);
}

const QStringList &ServiceConfig::mqtt_keys()
{
    static const QStringList keys{
        QStringLiteral("mqttbasetopic"),     QStringLiteral("mqttsendinterval"), QStringLiteral("mqttsend_on_event"),
        QStringLiteral("mqttwrite_outputs"), QStringLiteral("mqttbroker_address"), QStringLiteral("mqttport"),
        QStringLiteral("mqtttls_set"),       QStringLiteral("mqttusername"),     QStringLiteral("mqttpassword"),
        QStringLiteral("mqttclient_id"),
    };
    return keys;
}

QVariantMap ServiceConfig::mqtt_defaults()
{
    QVariantMap map;
    for (const QString &key : mqtt_keys())
        map.insert(key, default_value(key));
    return map;
}

bool ServiceConfig::is_text_key(const QString &key)
{
    // Unknown keys have an invalid default and so are never text keys.
    return defaults().value(key).userType() == QMetaType::QString;
}

QString ServiceConfig::plcserver_running_method() const
{
    // Follows the names the service delivered when it was read.
    return old_names_ ? QStringLiteral("plcslaverunning") : QStringLiteral("plcserverrunning");
}
