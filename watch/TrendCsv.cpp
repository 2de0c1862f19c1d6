#include "watch/TrendCsv.h"

#include "watch/CsvWriter.h"

#include <QCoreApplication>
#include <QSaveFile>

QVector<int> TrendCsv::every_trace(const TrendBuffer &buffer)
{
    QVector<int> traces(buffer.trace_count());
    for (int i = 0; i < traces.size(); ++i)
        traces[i] = i;
    return traces;
}

QByteArray TrendCsv::header(const TrendBuffer &buffer, const QVector<int> &traces)
{
    QStringList names{QStringLiteral("Time")};
    for (int trace : traces)
        names << buffer.trace(trace).entry.name;
    return CsvWriter::header_line(names);
}

QByteArray TrendCsv::line(const TrendBuffer &buffer, int sample, const QVector<int> &traces)
{
    QStringList fields{CsvWriter::timestamp(buffer.time_at(sample))};
    for (int trace : traces)
        fields << (trace >= 0 ? CsvWriter::field(buffer.text(trace, sample)) : QString());
    return CsvWriter::line(fields);
}

QByteArray TrendCsv::all(const TrendBuffer &buffer)
{
    const QVector<int> traces = every_trace(buffer);
    QByteArray text = header(buffer, traces);
    for (int sample = 0; sample < buffer.sample_count(); ++sample)
        text += line(buffer, sample, traces);
    return text;
}

QString TrendCsv::export_to(const TrendBuffer &buffer, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QCoreApplication::translate("TrendCsv", "Cannot write %1: %2").arg(path, file.errorString());
    const QByteArray text = all(buffer);
    if (file.write(text) != text.size() || !file.commit())
        return QCoreApplication::translate("TrendCsv", "Cannot write %1: %2").arg(path, file.errorString());
    return {};
}
