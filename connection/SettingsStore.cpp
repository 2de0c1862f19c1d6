/*
 * Wraps one QSettings object so that every read, write, removal, sync and file-name query runs
 * under one recursive mutex, and hands out one process-wide instance. Because the mutex is
 * recursive, a locked() callback may call these methods again on the same thread.
 */
#include "connection/SettingsStore.h"

SettingsStore::SettingsStore(const QString &organisation, const QString &application)
    : store_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation, application))
{
}

QVariant SettingsStore::value(const QString &key, const QVariant &default_value) const
{
    QMutexLocker guard(&lock_);
    return store_->value(key, default_value);
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker guard(&lock_);
    store_->setValue(key, value);
}

void SettingsStore::remove(const QString &key)
{
    QMutexLocker guard(&lock_);
    store_->remove(key);
}

void SettingsStore::sync()
{
    QMutexLocker guard(&lock_);
    store_->sync();
}

QString SettingsStore::fileName() const
{
    QMutexLocker guard(&lock_);
    return store_->fileName();
}

SettingsStore &settings()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static SettingsStore store(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
    return store;
}
