// The program's one settings store, safe to use from several threads.
#pragma once

#include <QMutex>
#include <QSettings>
#include <QVariant>

#include <functional>
#include <memory>

class SettingsStore final {
public:
    // Opens Qt's native store of the platform for the organisation and application.
    SettingsStore(const QString &organisation, const QString &application);
    Q_DISABLE_COPY(SettingsStore)

    QVariant value(const QString &key, const QVariant &default_value = {}) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

    // Runs `work` on the store while holding its lock: use it for array reads and writes so that
    // a group or array opened by one thread is never seen by another.
    template <typename F>
    auto locked(F &&work)
    {
        QMutexLocker guard(&lock_);
        return work(*store_);
    }

    QString fileName() const;

private:
    mutable QRecursiveMutex lock_;
    std::unique_ptr<QSettings> store_;
};

// Organisation and application name of the program's store; also part of credential-store names.
inline constexpr char SETTINGS_ORGANISATION[] = "pellicon";
inline constexpr char SETTINGS_APPLICATION[] = "pellicon";

// The program's store, opened on first use.
SettingsStore &settings();
