// The service's configuration dictionary: what `get_config` returns and `set_config` takes
// whole. Held under the current key names; older services that deliver "plcslave" and
// "plcslaveacl" get their values back under those names. Keys this program does not know pass
// through unchanged.
//
// A configuration may hold both names of a key (an older service after a newer client wrote
// its whole configuration). The old name's value is the one shown, as for any older service;
// both keys go back, each as read, and a changed value goes under both names, so that it
// reaches the service whichever name it reads.
#pragma once

#include <QStringList>
#include <QVariantMap>

#include <optional>

class ConnectionManager;

class ServiceConfig final {
public:
    ServiceConfig() = default;
    // Takes a dictionary as the service sent it and translates old key names.
    explicit ServiceConfig(QVariantMap received);

    // Reads the configuration with "get_config"; nothing when the call fails or the answer is
    // empty or no dictionary (failures are logged by the call).
    static std::optional<ServiceConfig> load(ConnectionManager &manager);
    // Sends `to_send()` with "set_config" and true; true only when the service answered true.
    // On success this object takes over the sent values.
    bool save(ConnectionManager &manager);

    bool empty() const { return values_.isEmpty(); }
    // The service delivered old key names; they are used again when sending.
    bool old_names() const { return old_names_; }
    // Under the current names.
    const QVariantMap &values() const { return values_; }
    bool contains(const QString &key) const { return values_.contains(key); }
    void set(const QString &key, const QVariant &value) { values_.insert(key, value); }

    // The value of an integer key (booleans count as 0 and 1); the key's default when it is
    // missing or of another type.
    int integer(const QString &key) const;
    // The value of a text key; the key's default when it is missing or of another type.
    QString text(const QString &key) const;
    // Whether the key holds a value of the type its field needs (an integer or a text).
    bool fits(const QString &key) const;

    // The dictionary to send, under the names the service used.
    QVariantMap to_send() const;

    // The value the service means when a known key is missing (invalid for unknown keys).
    static QVariant default_value(const QString &key);
    // The ten keys of the MQTT publisher, and their values for a service that lacks them.
    static const QStringList &mqtt_keys();
    static QVariantMap mqtt_defaults();
    // Whether the key holds text rather than an integer.
    static bool is_text_key(const QString &key);

    // Status methods of the service's servers, under the names the service uses.
    QString plcserver_running_method() const;

private:
    QVariantMap values_;
    bool old_names_ = false;
    // Keys that came under both names: the current name's key and its value as read, and the
    // value of the old name as read.
    struct BothNames {
        QVariant old_value;
        QVariant new_value;
    };
    QMap<QString, BothNames> both_names_;
};
