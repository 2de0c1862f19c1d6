// Where the reading of one log of the service stands, and how an answer of the service moves
// it on.
//
// The service answers a request for log bytes with the bytes, or with one of two one-byte
// signals: 0x16, it cannot access the log file, and 0x19, it started a new log file, so reading
// starts again at 0. A log line may hold those bytes too, so a one-byte answer to a request at
// the end of the log could be either. The rule that keeps them apart:
//
// - Every request starts up to OVERLAP bytes before the position, on bytes already read. Log
//   text is then at least as long as that overlap, so a one-byte answer to a request with an
//   overlap of two can only be a signal.
// - At position 1 the overlap is the first byte of the log, which is no signal byte (it was
//   read as text, not as a one-byte answer); a one-byte answer that is a signal byte is a signal.
// - At position 0 there is nothing to overlap; a one-byte answer of a signal byte is a signal
//   (a log of that single byte cannot be told from it).
// - Overlapping bytes that differ from those read before, or an answer shorter than the
//   overlap, mean that the file is no longer the one read: a new log file, read from 0.
#pragma once

#include <QByteArray>

#include <algorithm>

class LogCursor final {
public:
    static constexpr char CANNOT_ACCESS = 0x16;
    static constexpr char NEW_LOG_FILE = 0x19;
    static constexpr int OVERLAP = 2;

    struct Request {
        qint64 start = 0;
        int size = 0;
    };

    enum class Outcome {
        Text,         // new log bytes; see text()
        Nothing,      // nothing new
        CannotAccess, // the service cannot read the file; the position stays
        NewFile,      // reading starts again at 0
    };

    // `block` is the largest number of bytes asked for in one request; it must exceed the
    // overlap, or no request would reach a new byte.
    explicit LogCursor(int block) : block_(std::max(block, OVERLAP + 1)) {}

    Request next_request() const;
    // Takes the answer to next_request() and moves the position on.
    Outcome take(const QByteArray &answer);

    qint64 position() const { return position_; }
    // The new bytes of the last answer that gave Text.
    const QByteArray &text() const { return text_; }
    // Whether the last answer reached the end of the log (a caller asks again at once if not).
    bool at_end() const { return at_end_; }
    // Whether the last answer was larger than the block asked for (its excess is dropped).
    bool oversize() const { return oversize_; }

private:
    Outcome restart();

    const int block_;
    qint64 position_ = 0;
    QByteArray tail_;  // the last bytes read, up to OVERLAP
    QByteArray text_;
    bool at_end_ = true;
    bool oversize_ = false;
};
