// A trend as CSV: a "Time" column, then one column per traced IO named by the IO (names are
// unique in the whole process image), values as their rows show them.
#pragma once

#include "watch/TrendBuffer.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class TrendCsv final {
public:
    static QByteArray header(const TrendBuffer &buffer, const QVector<int> &traces);
    // One line for a held sample; a trace without a value then has an empty cell.
    static QByteArray line(const TrendBuffer &buffer, int sample, const QVector<int> &traces);
    // Every held sample of every trace.
    static QByteArray all(const TrendBuffer &buffer);
    // Writes all() to the file atomically: the file is replaced whole or left as it was. An
    // error text for the user, empty on success.
    static QString export_to(const TrendBuffer &buffer, const QString &path);
    static QVector<int> every_trace(const TrendBuffer &buffer);
};
