#include "transfer/UploadFiles.h"

#include "connection/ConnectionManager.h"
#include "connection/ServiceConfig.h"
#include "transfer/SendFile.h"
#include "transfer/TransferCalls.h"

#include <QDir>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "uploadfiles")
}

UploadFiles::UploadFiles(const QStringList &files, const QString &watch_path, QObject *parent)
    : BackgroundWorker(parent), files_(files), watch_path_(watch_path)
{
}

QString UploadFiles::remote_name(const QString &file, const QString &watch_path)
{
    QString name = file;
    if (!watch_path.isEmpty() && name.startsWith(watch_path)) {
        name.remove(0, watch_path.size());
        if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
            name.remove(0, 1);
    }
    // The service's names use "/" on every platform.
    return QDir::fromNativeSeparators(name);
}

void UploadFiles::run()
{
    // Nothing may leave the thread: whatever goes wrong ends the job with an error.
    try {
        send_all();
    } catch (const SendFile::Error &e) {
        qCCritical(lc).noquote() << e.message();
        read_error_ = e.message();
        ec_ = READ_FAILED;
    } catch (const std::exception &e) {
        qCCritical(lc).noquote() << "Upload failed:" << e.what();
        read_error_ = QString::fromLocal8Bit(e.what());
        ec_ = READ_FAILED;
    }
}

void UploadFiles::send_all()
{
    emit steps_todo(static_cast<int>(files_.size()));
    // A file too large to send is found before the first one goes.
    for (const QString &file : files_)
        SendFile::check_size(file);
    // Without a configuration no file counts as the start program.
    const QString key = QStringLiteral("plcprogram");
    const std::optional<ServiceConfig> config = ServiceConfig::load(cm());
    const QString start_program = config && config->contains(key) ? config->text(key) : QStringLiteral("none.py");
    int done = 0;
    for (const QString &file : files_) {
        const QString name = remote_name(file, watch_path_);
        emit status_message(name);
        if (name == start_program)
            plc_program_included_ = true;
        const QVariant answer = cm().call_remote_function(QStringLiteral("plcupload"), {SendFile::gzip(file), name}, false);
        if (!TransferCalls::is_true(answer)) {
            ec_ = REFUSED;
            return;
        }
        emit steps_done(++done);
        if (check_cancel())
            return;
    }
    ec_ = DONE;
}
