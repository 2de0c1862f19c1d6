// "Record to file": the trend's IOs as CSV, one line per value pass as it comes. The columns are
// fixed when the recording starts. Each line is flushed at once, so the file always ends with a
// complete line; a write that fails (disk full, file removed) ends the recording.
#pragma once

#include "watch/TrendBuffer.h"
#include "watch/TrendCsv.h"

#include <QFile>
#include <QString>
#include <QVector>

#include <utility>

class TrendRecorder final {
public:
    TrendRecorder() = default;
    ~TrendRecorder() { stop(); }
    TrendRecorder(const TrendRecorder &) = delete;
    TrendRecorder &operator=(const TrendRecorder &) = delete;

    // Creates or empties the file and writes the header of the buffer's traces. False, with
    // error(), when that fails.
    bool start(const QString &path, const TrendBuffer &buffer);
    // Appends the buffer's newest sample. False when the write failed: the recording has ended
    // and error() says why.
    bool append_last(const TrendBuffer &buffer) { return append_newest(buffer, 1); }
    // Appends the buffer's newest `count` samples in one write (a fast trace's batch).
    bool append_newest(const TrendBuffer &buffer, int count);
    // Ends the recording; the file holds complete lines only.
    void stop();

    bool recording() const { return file_.isOpen(); }
    const QString &path() const { return path_; }
    qint64 size() const { return size_; }
    const QString &error() const { return error_; }

private:
    bool fail(const QString &reason);
    bool write(const QByteArray &bytes);

    QFile file_;
    QString path_;
    QString error_;
    qint64 size_ = 0;
    QVector<TrendCsv::Column> columns_;         // fixed at the start, by trace index then
    QVector<std::pair<int, QString>> traced_;   // device position and IO name of those traces
};
