/*
 * Turns a TrendBuffer into CSV text. columns() decides which traces get a number column and, where
 * the row shows another form, a second text column. header() and line() format the header and each
 * sample's line against one and the same column list, so both must come from a single columns()
 * call. all() joins them over every held sample, and export_to() writes the result through
 * QSaveFile.
 */
#include "watch/TrendCsv.h"

#include "watch/CsvWriter.h"

#include <QCoreApplication>
#include <QSaveFile>

// Each trace gives its number column, then, only when shown_differs(), its text column; any format
// other than Hexadecimal is named " (bin)". For example, traces P1 (hex) and T give P1, P1 (hex),
// T.
QVector<TrendCsv::Column> TrendCsv::columns(const TrendBuffer &buffer)
{
    QVector<Column> columns;
    for (int i = 0; i < buffer.trace_count(); ++i) {
        const TrendBuffer::Trace &trace = buffer.trace(i);
        columns.append({i, false, trace.entry.name});
        if (trace.shown_differs()) {
            const bool hex = trace.row.format == DisplayFormat::Hexadecimal;
            columns.append({i, true, trace.entry.name + (hex ? QStringLiteral(" (hex)") : QStringLiteral(" (bin)"))});
        }
    }
    return columns;
}

QByteArray TrendCsv::header(const QVector<Column> &columns)
{
    QStringList names{QStringLiteral("Time")};
    for (const Column &column : columns)
        names << column.header;
    names << QStringLiteral("Note");
    return CsvWriter::header_line(names);
}

QByteArray TrendCsv::line(const TrendBuffer &buffer, int sample, const QVector<Column> &columns)
{
    QStringList fields{CsvWriter::timestamp(buffer.time_at(sample))};
    for (const Column &column : columns) {
        // A column without a trace still yields an empty cell, so the line keeps as many fields as
        // the header.
        if (column.trace < 0)
            fields << QString();
        else
            fields << CsvWriter::field(column.shown ? buffer.text(column.trace, sample) : buffer.number_text(column.trace, sample));
    }
    // The note comes last, matching the header's Time, columns, Note order.
    fields << gap_note(buffer.gap_at(sample));
    return CsvWriter::line(fields);
}

QString TrendCsv::gap_note(TrendBuffer::Gap gap)
{
    // Data for other programs, like the column names: not translated.
    switch (gap) {
    // No gap breaks out to the empty note.
    case TrendBuffer::Gap::None: break;
    case TrendBuffer::Gap::NoAnswer: return QStringLiteral("no values: the controller did not answer");
    case TrendBuffer::Gap::DriverReset: return QStringLiteral("no values: the process-image driver was reset");
    case TrendBuffer::Gap::Paused: return QStringLiteral("no values: reading paused");
    case TrendBuffer::Gap::Ended: return QStringLiteral("no values: watching ended");
    case TrendBuffer::Gap::SourceLost: return QStringLiteral("no values: the connection to their source was lost");
    }
    return {};
}

QByteArray TrendCsv::all(const TrendBuffer &buffer)
{
    // Built once, so the header and every line agree on their columns.
    const QVector<Column> cols = columns(buffer);
    QByteArray text = header(cols);
    for (int sample = 0; sample < buffer.sample_count(); ++sample)
        text += line(buffer, sample, cols);
    return text;
}

QString TrendCsv::export_to(const TrendBuffer &buffer, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QCoreApplication::translate("TrendCsv", "Cannot write %1: %2").arg(path, file.errorString());
    const QByteArray text = all(buffer);
    // A short write or a failed commit leaves the target untouched, because QSaveFile discards its
    // temporary file unless commit() succeeds.
    if (file.write(text) != text.size() || !file.commit())
        return QCoreApplication::translate("TrendCsv", "Cannot write %1: %2").arg(path, file.errorString());
    return {};
}
