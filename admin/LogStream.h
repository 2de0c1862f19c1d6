// One log of the service read as text, piece after piece: where the reading stands (LogCursor),
// characters cut between pieces (Utf8Pieces) and terminal escape sequences (LogTextCleaner).
// The log viewer's reader and the command line follow a log through it.
#pragma once

#include "admin/LogCursor.h"
#include "admin/LogTextCleaner.h"
#include "admin/Utf8Pieces.h"

#include <QString>
#include <QVariant>

#include <stdexcept>

class LogStream final {
public:
    // An answer of the service that is no binary data.
    class NotBinary : public std::runtime_error {
    public:
        NotBinary() : std::runtime_error("The log answer is no binary data") {}
    };

    // `block`: the largest number of bytes asked for in one request.
    explicit LogStream(int block) : cursor_(block) {}

    LogCursor::Request next_request() const { return cursor_.next_request(); }
    // The arguments of the log method (load_applog, load_plclog) for the next request.
    QVariantList next_arguments() const;

    // Takes the answer to next_request(); throws NotBinary. After Text, text() holds the new
    // text, fit to be shown as plain text (it may be empty while a character is incomplete).
    LogCursor::Outcome take(const QVariant &answer);

    const QString &text() const { return text_; }
    // The new bytes of the last answer that gave Text, as the log holds them (for saving it).
    const QByteArray &bytes() const { return cursor_.text(); }
    qint64 position() const { return cursor_.position(); }
    bool at_end() const { return cursor_.at_end(); }
    bool oversize() const { return cursor_.oversize(); }

private:
    LogCursor cursor_;
    Utf8Pieces utf8_;
    LogTextCleaner clean_;
    QString text_;
};
