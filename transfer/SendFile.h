// Reading a local file that is to be sent to the controller. The service takes each file whole
// in one XML-RPC message, so a file's size is checked against a stated limit before anything is
// read, it is compressed while it is read, and a file that turns out shorter or longer than it
// was (it changed on the way) is an error rather than a wrong file on the controller.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace SendFile {

// The largest file a transfer takes. The service holds the message, the compressed bytes and
// the unpacked file in memory at once; a quarter GiB still fits beside a running program on a
// small controller.
constexpr qint64 MAX_FILE_BYTES = qint64(256) << 20;

// Why a file cannot be sent, as a text for the user that names the file.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Throws Error when the regular file `path` is larger than `limit`, without reading it.
void check_size(const QString &path, qint64 limit = MAX_FILE_BYTES);

// The whole content of `path` in one gzip member. Throws Error.
QByteArray gzip(const QString &path, qint64 limit = MAX_FILE_BYTES);

// The whole content of `path` as it is, for files sent uncompressed. Throws Error.
QByteArray read(const QString &path, qint64 limit = MAX_FILE_BYTES);

// "1.5 GiB", in the user's language.
QString size_text(qint64 bytes);

}  // namespace SendFile
