// A trend as CSV for a spreadsheet: a "Time" column; per traced IO a column named by the IO
// (names are unique in the whole process image) with its value as a number, and beside it, where
// the row shows the value in another form, a column "NAME (hex)" or "NAME (bin)" with the text
// the row shows; last a "Note" column that says why a line has no values.
#pragma once

#include "watch/TrendBuffer.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class TrendCsv final {
public:
    struct Column {
        int trace = -1;      // the trace's index in the buffer; -1: gone, an empty cell
        bool shown = false;  // the text the row shows, not the number
        QString header;
    };

    // The columns for the buffer's traces as they are now.
    static QVector<Column> columns(const TrendBuffer &buffer);
    static QByteArray header(const QVector<Column> &columns);
    // One line for a held sample; a trace without a value then has an empty cell.
    static QByteArray line(const TrendBuffer &buffer, int sample, const QVector<Column> &columns);
    // Every held sample of every trace.
    static QByteArray all(const TrendBuffer &buffer);
    // Writes all() to the file atomically: the file is replaced whole or left as it was. An
    // error text for the user, empty on success.
    static QString export_to(const TrendBuffer &buffer, const QString &path);
    // The note of a line without values.
    static QString gap_note(TrendBuffer::Gap gap);
};
