// Fetching one file of the controller's program folder for the file manager: the service sends
// it whole and gzip-compressed in one answer, both bounded, and a file beyond either bound is
// reported as such rather than as a failed download.
#pragma once

#include <QByteArray>
#include <QString>

namespace DownloadFile {

// The largest file a download unpacks.
constexpr qint64 MAX_UNPACKED_BYTES = qint64(1) << 30;

struct Result {
    enum class Status { Ok, Failed, TooLarge };
    Status status = Status::Failed;
    QByteArray content;  // unpacked, when Ok
    QString message;     // for the user, when TooLarge
};

// Asks the connection manager's service for `name` and unpacks it.
Result fetch(const QString &name);

}  // namespace DownloadFile
