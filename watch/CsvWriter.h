// CSV text as spreadsheets read it (RFC 4180): fields quoted when they hold a comma, a quote or
// a line break, lines ended by CR LF, UTF-8. Header cells that a spreadsheet would run as a
// formula get a leading apostrophe; value cells are never changed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CsvWriter final {
public:
    static constexpr const char *LINE_END = "\r\n";

    // One field, quoted when needed.
    static QString field(const QString &text);
    // A header cell: names from outside (the controller's IO names) that start with "=", "+",
    // "-", "@", a tab or a CR are defused with a leading apostrophe, then quoted when needed.
    static QString header_field(const QString &text);
    // The fields joined by commas and ended by CR LF, in UTF-8.
    static QByteArray line(const QStringList &fields);
    static QByteArray header_line(const QStringList &names);
    // Local time in ISO 8601 with milliseconds and the offset from UTC:
    // 2026-12-16T21:04:05.123+01:00.
    static QString timestamp(qint64 ms_since_epoch);
};
