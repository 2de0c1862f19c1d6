// Rows of text in aligned columns, for people reading a terminal.
#pragma once

#include <QStringList>
#include <QTextStream>
#include <QVector>

class TextTable final {
public:
    explicit TextTable(QStringList header) : header_(std::move(header)) {}
    void add(QStringList row) { rows_.append(std::move(row)); }
    // Each column as wide as its widest cell, two blanks between; no blanks at a line's end.
    void write(QTextStream &out) const;

    // Control characters from a controller's answers or an archive would move the cursor or end
    // the line: each becomes a blank.
    static QString printable(const QString &cell);

private:
    QStringList header_;
    QVector<QStringList> rows_;
};
