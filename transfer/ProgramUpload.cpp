/*
 * Turns a program archive into the list of files the controller gets, and sends them through a
 * ServerProxy. unpack finds the format by content, extracts into the target folder, picks the
 * upload root from the top entries, and keeps only the files below that root. send checks every
 * size first, optionally cleans the controller's program folder, then sends each file gzipped
 * under its name relative to the root. Failures come back as fields of Unpacked and Sent instead
 * of as exceptions.
 */
#include "transfer/ProgramUpload.h"

#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "transfer/SendFile.h"
#include "transfer/TransferCalls.h"
#include "transfer/UploadRoot.h"

#include <QCoreApplication>
#include <QDir>

namespace ProgramUpload {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ProgramUpload", text);
}

}  // namespace

QVector<File> files_below_root(const QString &folder, const QStringList &files, const QString &root)
{
    // An empty root gives an empty prefix, and every name starts with it, so all files are kept.
    // With root "prog" the prefix is "prog/": "prog/a/b.st" is sent as "a/b.st", and "cfg.xml"
    // beside it stays behind.
    const QString prefix = root.isEmpty() ? QString() : root + QLatin1Char('/');
    QVector<File> below;
    for (const QString &file : files)
        if (file.startsWith(prefix))
            below.append({QDir(folder).filePath(file), file.mid(prefix.size())});
    return below;
}

std::optional<ArchiveExtract::Format> archive_format(const QString &path)
{
    // Zip is tested before Tar, and the first format that matches wins.
    for (const ArchiveExtract::Format format : {ArchiveExtract::Format::Zip, ArchiveExtract::Format::Tar})
        if (ArchiveExtract::is_archive(path, format))
            return format;
    return std::nullopt;
}

Unpacked unpack(const QString &archive, const QString &target, const ArchiveExtract::Progress &progress)
{
    Unpacked unpacked;
    const std::optional<ArchiveExtract::Format> format = archive_format(archive);
    if (!format) {
        unpacked.error = tr("The file is neither a ZIP nor a TAR archive.");
        return unpacked;
    }
    ArchiveExtract::Result extracted;
    try {
        extracted = ArchiveExtract::extract(archive, *format, target, {}, progress);
    } catch (const std::exception &e) {  // out of memory in the reader
        unpacked.error = QString::fromLocal8Bit(e.what());
        return unpacked;
    }
    // cancelled and skipped are copied before ok is checked, so a failed or cancelled unpack still
    // reports them to the caller.
    unpacked.cancelled = extracted.cancelled;
    unpacked.skipped = extracted.skipped;
    if (!extracted.ok) {
        unpacked.error = extracted.error;
        return unpacked;
    }
    // The root is chosen from the top-level entries alone; its config_file is relative to target
    // and is made a full path here.
    const UploadRoot root = choose_upload_root(top_entries(target));
    unpacked.files = files_below_root(target, list_files(target), root.folder);
    if (!root.config_file.isEmpty())
        unpacked.config_file = QDir(target).filePath(root.config_file);
    // An archive whose files all lie outside the chosen root ends here as well, even though it was
    // unpacked.
    if (unpacked.files.isEmpty()) {
        unpacked.error = tr("No files found in the selected location or archive.");
        return unpacked;
    }
    unpacked.ok = true;
    return unpacked;
}

Sent send(ServerProxy &proxy, const QVector<File> &files, bool remove_all, const std::atomic<bool> *cancel,
          const std::function<void(int sent)> &file_sent)
{
    Sent sent;
    try {
        // A file too large to send is found before anything changes on the controller.
        for (const File &file : files)
            SendFile::check_size(file.path);
        // When the controller refuses the clean, nothing has been sent yet, and files_sent stays
        // 0.
        if (remove_all && !TransferCalls::is_true(proxy.call(QStringLiteral("plcuploadclean")))) {
            sent.outcome = Sent::Outcome::refused;
            sent.reason = tr("Cannot delete files on Orvo. Upload aborted.");
            return sent;
        }
        for (const File &file : files) {
            // Cancellation is checked only between files, so a file already being sent completes.
            // A null cancel pointer means the upload cannot be cancelled.
            if (cancel && cancel->load()) {
                sent.outcome = Sent::Outcome::cancelled;
                sent.reason = tr("Cancelled");
                return sent;
            }
            const QVariant answer = proxy.call(QStringLiteral("plcupload"), {SendFile::gzip(file.path), file.name});
            if (!TransferCalls::is_true(answer)) {
                sent.outcome = Sent::Outcome::refused;
                sent.reason = tr("Orvo refused the file \"%1\".").arg(file.name);
                return sent;
            }
            ++sent.files_sent;
            if (file_sent)
                file_sent(sent.files_sent);
        }
        sent.outcome = Sent::Outcome::done;
    } catch (const SendFile::Error &e) {
        // SendFile::Error, RemoteError and other exceptions leave outcome at its default, failed.
        // Only a transport error can turn it into unreachable.
        sent.reason = e.message();
    } catch (const TransportError &e) {
        // Only a controller that took nothing counts as not reachable.
        sent.outcome = sent.files_sent == 0 ? Sent::Outcome::unreachable : Sent::Outcome::failed;
        sent.reason = e.happened();
    } catch (const RemoteError &e) {
        sent.reason = e.happened();
    } catch (const std::exception &e) {
        sent.reason = QString::fromLocal8Bit(e.what());
    }
    return sent;
}

}  // namespace ProgramUpload
