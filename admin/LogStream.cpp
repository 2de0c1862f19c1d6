/*
 * Turns the cursor's next request into XML-RPC arguments and passes each answer through the
 * cursor, UTF-8 decoding and escape cleaning. The decoder and cleaner are reset when the log
 * starts a new file, so no cut character or sequence carries over.
 */
#include "admin/LogStream.h"

#include <limits>

QVariantList LogStream::next_arguments() const
{
    const LogCursor::Request request = next_request();
    // Positions that fit go as a plain XML-RPC int, which every service takes.
    const QVariant start = request.start <= std::numeric_limits<int>::max() ? QVariant(static_cast<int>(request.start))
                                                                           : QVariant(request.start);
    return {start, request.size};
}

LogCursor::Outcome LogStream::take(const QVariant &answer)
{
    if (answer.userType() != QMetaType::QByteArray)
        throw NotBinary();
    // Cleared first so that text() is empty after every outcome but Text.
    text_.clear();
    const LogCursor::Outcome outcome = cursor_.take(answer.toByteArray());
    switch (outcome) {
    case LogCursor::Outcome::NewFile:
        utf8_.reset();
        clean_.reset();
        break;
    case LogCursor::Outcome::Text:
        text_ = clean_.clean(utf8_.decode(cursor_.text()));
        break;
    case LogCursor::Outcome::CannotAccess:
    case LogCursor::Outcome::Nothing:
        break;
    }
    return outcome;
}
