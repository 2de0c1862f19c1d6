/*
 * Records the program downloaded into a folder as a new version of the connection's history. keep
 * adds the time, controller name, user, start program and note, and passes the kept archive to
 * VersionHistory within the user's bounds. download_and_keep chains reading the start program,
 * downloading, unpacking and keeping, stopping at the first failure with its message.
 */
#include "transfer/KeptProgram.h"

#include "transfer/DownloadedProgram.h"
#include "transfer/HistorySettings.h"
#include "transfer/TransferCalls.h"
#include "transfer/VersionHistory.h"

#include <QCoreApplication>
#include <QDir>

namespace KeptProgram {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("KeptProgram", text); }
}  // namespace

QString start_program(const UploadPreview::Call &call)
{
    // An answer that is no map, or lacks the key, yields an empty string.
    return call(QStringLiteral("get_config"), {}).toMap().value(QStringLiteral("plcprogram")).toString();
}

QString keep(const OrvoSettings &record, const QString &folder, const QString &start_program, const QString &note,
             const QByteArray &lumexa)
{
    VersionHistory::Meta meta;
    meta.time = QDateTime::currentDateTimeUtc();
    meta.controller = record.name;
    // Taken from USER, else from USERNAME, else empty.
    meta.user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    meta.start_program = start_program;
    meta.note = note;
    return VersionHistory(HistorySettings::history_folder(record))
        .keep(QDir(folder).filePath(DownloadedProgram::ARCHIVE_NAME), lumexa, meta, HistorySettings::limits());
}

QString download_and_keep(const UploadPreview::Call &call, const OrvoSettings &record, const QString &folder,
                          const QString &note)
{
    // Read before the download; an empty start program does not stop the version.
    const QString start = start_program(call);
    const QVariant answer = call(QStringLiteral("plcdownload"), {QStringLiteral("zip"), false});
    if (!TransferCalls::is_bytes(answer))
        return tr("Cannot load PLC program from Orvo.");
    // Unpacked with the default archive limits.
    const DownloadedProgram::Result unpacked = DownloadedProgram::unpack(answer.toByteArray(), folder);
    if (!unpacked.ok)
        return unpacked.error;
    // No Lumexa configuration is kept on this path.
    return keep(record, folder, start, note);
}

}  // namespace KeptProgram
