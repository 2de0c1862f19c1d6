// Program files for the transfer benchmarks: written whole or not at all, with text that
// compresses about as well as program sources do.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <random>

inline void write_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray program_text(std::mt19937 &random, int size)
{
    static const char *words[] = {"def ", "return ", "self.", "value", " = ", "(", ")", ":\n    ", "if ", "for ", " in ",
                                  "range", "io", "print", "# ", "0x", "\n", "import ", "from ", "zentrio"};
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[random() % 20];
        text += QByteArray::number(static_cast<int>(random() % 1000));
    }
    text.truncate(size);
    return text;
}
