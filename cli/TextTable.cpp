/*
 * Prints a header and rows as left-aligned columns for a terminal, and turns control characters in
 * any cell into blanks. write measures each cell after printable. It pads every column but the
 * last to its width plus two and strips blanks at each line's end.
 */
#include "cli/TextTable.h"

#include <algorithm>

QString TextTable::printable(const QString &cell)
{
    QString text = cell;
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

void TextTable::write(QTextStream &out) const
{
    QVector<int> widths(header_.size(), 0);
    auto measure = [&](const QStringList &row) {
        // Cells beyond the header's column count are left out, both when measuring and when
        // printing.
        for (int c = 0; c < std::min(int(row.size()), int(widths.size())); ++c)
            widths[c] = std::max(widths[c], int(printable(row[c]).size()));
    };
    measure(header_);
    for (const QStringList &row : rows_)
        measure(row);
    auto line = [&](const QStringList &row) {
        QString text;
        for (int c = 0; c < widths.size(); ++c) {
            const QString cell = c < row.size() ? printable(row[c]) : QString();
            text += c + 1 < widths.size() ? cell.leftJustified(widths[c] + 2) : cell;
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << '\n';
    };
    line(header_);
    for (const QStringList &row : rows_)
        line(row);
}
