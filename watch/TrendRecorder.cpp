/*
 * Writes the trend's samples to a CSV file as they come in. start() fixes the columns and
 * remembers each trace's device position and IO name. append_newest() then writes the newest
 * samples, first finding each remembered trace's current index in the buffer. Every write goes
 * through write(), which flushes and counts bytes. Any failure goes through fail(), which keeps a
 * message and closes the file, so recording() turns false.
 */
#include "watch/TrendRecorder.h"

#include "watch/TrendCsv.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

bool TrendRecorder::start(const QString &path, const TrendBuffer &buffer)
{
    // A running recording's file is closed before the name and columns change.
    stop();
    error_.clear();
    size_ = 0;
    path_ = path;
    columns_ = TrendCsv::columns(buffer);
    traced_.clear();
    for (int i = 0; i < buffer.trace_count(); ++i)
        traced_.append({buffer.trace(i).position, buffer.trace(i).entry.name});
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(file_.errorString());
    return write(TrendCsv::header(columns_));
}

bool TrendRecorder::append_newest(const TrendBuffer &buffer, int count)
{
    // A count above what the buffer holds is cut down; zero or less writes nothing and just
    // reports whether still recording.
    count = std::min(count, buffer.sample_count());
    if (!recording() || count <= 0)
        return recording();
    // A file removed or renamed away would swallow every further line unseen.
    if (!QFileInfo::exists(path_))
        return fail(QCoreApplication::translate("TrendRecorder", "The file was removed."));
    // The traces keep their columns; one that is gone leaves its cells empty.
    QVector<TrendCsv::Column> columns = columns_;
    for (TrendCsv::Column &column : columns) {
        // traced_ is indexed by the trace index at start, so the column keeps its trace even after
        // others are removed; e.g. trace 2 becomes index 1 once trace 0 is gone.
        const auto &[position, name] = traced_[column.trace];
        column.trace = buffer.index_of(position, name);
    }
    QByteArray lines;
    for (int sample = buffer.sample_count() - count; sample < buffer.sample_count(); ++sample)
        lines += TrendCsv::line(buffer, sample, columns);
    return write(lines);
}

bool TrendRecorder::write(const QByteArray &bytes)
{
    // A short write and a failed flush both end the recording; size_ only counts bytes written in
    // full.
    if (file_.write(bytes) != bytes.size() || !file_.flush())
        return fail(file_.errorString());
    size_ += bytes.size();
    return true;
}

bool TrendRecorder::fail(const QString &reason)
{
    error_ = QCoreApplication::translate("TrendRecorder", "Recording to %1 ended: %2").arg(path_, reason);
    file_.close();
    return false;
}

void TrendRecorder::stop()
{
    if (file_.isOpen())
        file_.close();
}
