/*
 * Wraps QtKeychain's read, write and delete jobs as blocking calls. Each job runs in a local event
 * loop until it finishes, and any error except a missing entry on read becomes a
 * PasswordStoreError. Passwords are stored under a service name built from the program's settings
 * names and a connection's internal id, with the user as key.
 */
#include "connection/PasswordStore.h"

#include "connection/SettingsStore.h"

#include <QEventLoop>

#include <qt5keychain/keychain.h>

namespace PasswordStore {
namespace {

// Runs a job to its end; the store answers asynchronously.
void run(QKeychain::Job &job)
{
    // Auto-delete is off because the job lives on the caller's stack, and the caller reads its
    // error and data afterwards.
    job.setAutoDelete(false);
    // Never fall back to a plain-text file when no secure store is available.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Blocks here, still processing events, until finished fires.
    loop.exec();
}

}  // namespace

std::optional<QString> read(const QString &service, const QString &user)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(user);
    run(job);
    // A missing entry means nothing was saved, which is a normal result rather than an error.
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw PasswordStoreError(job.errorString().toStdString());
    return job.textData();
}

void write(const QString &service, const QString &user, const QString &password)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(user);
    job.setTextData(password);
    run(job);
    if (job.error() != QKeychain::NoError)
        throw PasswordStoreError(job.errorString().toStdString());
}

void remove(const QString &service, const QString &user)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(user);
    run(job);
    if (job.error() != QKeychain::NoError)
        throw PasswordStoreError(job.errorString().toStdString());
}

QString service_name(const QString &internal_id)
{
    // Produces "<application>.<organisation>_<internal_id>", one service per connection.
    return QStringLiteral("%1.%2_%3").arg(QString::fromLatin1(SETTINGS_APPLICATION),
                                          QString::fromLatin1(SETTINGS_ORGANISATION), internal_id);
}

}  // namespace PasswordStore
