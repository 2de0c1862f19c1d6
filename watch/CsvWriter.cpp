/*
 * Builds CSV text. field quotes a cell when needed, header_field first defuses formula-like names,
 * line joins cells with commas and CR LF into UTF-8, and timestamp formats local time with its UTC
 * offset.
 */
#include "watch/CsvWriter.h"

#include <QDateTime>

QString CsvWriter::field(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                       || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    QString quoted = text;
    // For example, say "hi" becomes "say ""hi""": each quote is doubled inside the surrounding
    // quotes.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvWriter::header_field(const QString &text)
{
    static const QString risky = QStringLiteral("=+-@\t\r");
    // The apostrophe is added before quoting, so =a,b comes out as "'=a,b".
    if (!text.isEmpty() && risky.contains(text.front()))
        return field(QLatin1Char('\'') + text);
    return field(text);
}

QByteArray CsvWriter::line(const QStringList &fields)
{
    QByteArray bytes = fields.join(QLatin1Char(',')).toUtf8();
    bytes += LINE_END;
    return bytes;
}

QByteArray CsvWriter::header_line(const QStringList &names)
{
    QStringList fields;
    fields.reserve(names.size());
    for (const QString &name : names)
        fields << header_field(name);
    return line(fields);
}

QString CsvWriter::timestamp(qint64 ms_since_epoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms_since_epoch, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    // For example, an offset of -19800 s gives 330 minutes, shown as -05:30.
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
