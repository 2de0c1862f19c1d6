/*
 * Asks the service function plcdownload_file for one file and gunzips the answer. The result is
 * TooLarge when the transport refuses an oversized answer or the content would unpack past
 * MAX_UNPACKED_BYTES. Every other problem gives the default Failed result.
 */
#include "transfer/DownloadFile.h"

#include "connection/ConnectionManager.h"
#include "connection/HttpTransport.h"
#include "connection/RemoteError.h"
#include "transfer/Gzip.h"
#include "transfer/SendFile.h"
#include "transfer/TransferCalls.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace DownloadFile {
namespace {

Q_LOGGING_CATEGORY(lc, "orvofiles")

Result too_large(const QString &name)
{
    // The answer carries the compressed file as base64, four characters for three bytes.
    const qint64 compressed = HttpTransport::DEFAULT_MAX_RESPONSE / 4 * 3;
    Result result;
    result.status = Result::Status::TooLarge;
    result.message = QCoreApplication::translate("DownloadFile", "The file '%1' on Orvo is too large: a download takes at most "
                                                                 "%2 compressed and %3 unpacked.")
                         .arg(name, SendFile::size_text(compressed), SendFile::size_text(MAX_UNPACKED_BYTES));
    qCWarning(lc).noquote() << result.message;
    return result;
}

}  // namespace

Result fetch(const QString &name)
{
    QVariant data;
    try {
        data = cm().call_remote_function(QStringLiteral("plcdownload_file"), {name}, QByteArray(), true);
    } catch (const ResponseTooLarge &) {
        return too_large(name);
    } catch (const RemoteError &) {
        return {};  // logged by the connection manager
    }
    // An answer that is not bytes, or is empty, counts as a failed download.
    if (!TransferCalls::is_bytes(data) || data.toByteArray().isEmpty())
        return {};
    bool over_limit = false;
    // over_limit tells an oversized file apart from data that is no valid gzip, which both come
    // back as no content.
    std::optional<QByteArray> content = Gzip::decompress(data.toByteArray(), MAX_UNPACKED_BYTES, &over_limit);
    if (over_limit)
        return too_large(name);
    if (!content) {
        qCWarning(lc).noquote() << "No valid gzip data for" << name;
        return {};
    }
    Result result;
    result.status = Result::Status::Ok;
    result.content = std::move(*content);
    return result;
}

}  // namespace DownloadFile
