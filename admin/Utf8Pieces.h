// Decodes a byte stream that arrives in pieces as UTF-8. A character cut at the end of a piece
// is held back and completed by the next piece, so it never shows as replacement characters;
// bytes that are really invalid still do.
#pragma once

#include <QByteArray>
#include <QString>

class Utf8Pieces final {
public:
    QString decode(const QByteArray &piece);
    // Forgets a held-back start of a character (the stream starts anew).
    void reset() { pending_.clear(); }
    int pending() const { return static_cast<int>(pending_.size()); }

private:
    QByteArray pending_;
};
