/*
 * Turns the service's answers for one log into new text and a read position: next_request() asks
 * from up to OVERLAP bytes before the position, and take() cuts an oversize answer to the block,
 * treats a lone signal byte as CannotAccess or a new file, restarts at 0 when the answer does not
 * begin with the bytes already read, and otherwise keeps the rest as text.
 */
#include "admin/LogCursor.h"

#include <algorithm>

namespace {

bool is_signal(const QByteArray &answer)
{
    return answer.size() == 1 && (answer.at(0) == LogCursor::CANNOT_ACCESS || answer.at(0) == LogCursor::NEW_LOG_FILE);
}

}  // namespace

LogCursor::Request LogCursor::next_request() const
{
    const int overlap = static_cast<int>(tail_.size());
    // Position 100 with a two-byte tail asks from 98.
    return {position_ - overlap, block_};
}

LogCursor::Outcome LogCursor::restart()
{
    // A new file at position 0 is read in the next cycle: a service that keeps answering
    // "new file" there would hold this one forever.
    at_end_ = position_ == 0;
    position_ = 0;
    tail_.clear();
    return Outcome::NewFile;
}

LogCursor::Outcome LogCursor::take(const QByteArray &received)
{
    text_.clear();
    const int overlap = static_cast<int>(tail_.size());
    oversize_ = received.size() > block_;
    const QByteArray answer = oversize_ ? received.left(block_) : received;

    if (is_signal(answer)) {
        if (answer.at(0) == CANNOT_ACCESS) {
            at_end_ = true;
            return Outcome::CannotAccess;
        }
        return restart();
    }
    if (answer.isEmpty() && overlap == 0) {
        at_end_ = true;
        return Outcome::Nothing;
    }
    if (answer.size() < overlap || !answer.startsWith(tail_))
        return restart();

    text_ = answer.mid(overlap);
    position_ += text_.size();
    tail_ = (tail_ + text_).right(OVERLAP);
    at_end_ = answer.size() < block_;
    return text_.isEmpty() ? Outcome::Nothing : Outcome::Text;
}
