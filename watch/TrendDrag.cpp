#include "watch/TrendDrag.h"

QByteArray TrendDrag::encode(int position, const QString &name)
{
    return QByteArray::number(position) + '\n' + name.toUtf8();
}

std::optional<std::pair<int, QString>> TrendDrag::decode(const QByteArray &data)
{
    const int newline = data.indexOf('\n');
    if (newline <= 0 || data.size() > MAX_SIZE)
        return std::nullopt;
    bool ok = false;
    const QByteArray number = data.left(newline);
    const int position = number.toInt(&ok);
    const QByteArray utf8 = data.mid(newline + 1);
    const QString name = QString::fromUtf8(utf8);
    // Exactly what encode() makes: a plain decimal, and a name that is valid UTF-8 on one line.
    if (!ok || QByteArray::number(position) != number || name.isEmpty() || name.contains(QLatin1Char('\n'))
        || name.toUtf8() != utf8)
        return std::nullopt;
    return std::make_pair(position, name);
}
