/*
 * Reads date-time stamps at fixed places at a line's start and times typed by the user, turns both
 * into millisecond keys counted from 0001-01-01, and turns keys back into text. read_stamp does
 * the one parse that of_line and stamp_length share. parse_wanted and resolve together place a
 * time without a date on the newest day of the log.
 */
#include "admin/LogTime.h"

#include <QRegularExpression>

namespace {

// The number of `count` digits at `at`, or -1.
int digits(QStringView text, qsizetype at, int count)
{
    // A view too short gives -1, as a non-digit does, so callers need no length check of their
    // own.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool char_at(QStringView text, qsizetype at, char c)
{
    return at < text.size() && text[at] == QLatin1Char(c);
}

struct Stamp {
    qint64 key = LogTime::NONE;
    qsizetype length = 0;
};

Stamp read_stamp(QStringView line)
{
    // An opening bracket shifts every field by one; all offsets below count from `at`.
    qsizetype at = char_at(line, 0, '[') ? 1 : 0;
    const int year = digits(line, at, 4);
    const int month = digits(line, at + 5, 2);
    const int day = digits(line, at + 8, 2);
    const int hour = digits(line, at + 11, 2);
    const int minute = digits(line, at + 14, 2);
    const int second = digits(line, at + 17, 2);
    // Fields sit at fixed offsets: in "2026-12-16 03:12:00" the year is at 0, the dashes at 4 and
    // 7, ' ' or 'T' at 10, and the colons at 13 and 16.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !char_at(line, at + 4, '-') ||
        !char_at(line, at + 7, '-') || !(char_at(line, at + 10, ' ') || char_at(line, at + 10, 'T')) ||
        !char_at(line, at + 13, ':') || !char_at(line, at + 16, ':'))
        return {};
    const QDate date(year, month, day);
    // Second 60 passes here and is clamped to 59 when the key is built.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 60)
        return {};
    at += 19;
    int ms = 0;
    if (char_at(line, at, ',') || char_at(line, at, '.')) {
        qsizetype end = at + 1;
        // Only the first three fraction digits count: ".123456" adds 100, 20 and 3, after which
        // scale is 0 and later digits add nothing.
        int scale = 100;
        while (end < line.size() && line[end] >= QLatin1Char('0') && line[end] <= QLatin1Char('9')) {
            ms += (line[end].unicode() - '0') * scale;
            scale /= 10;
            ++end;
        }
        // A separator with no digit after it makes the whole stamp invalid.
        if (end == at + 1)
            return {};
        at = end;
    }
    if (line.startsWith(QLatin1Char('[')) && char_at(line, at, ']'))
        ++at;
    const int ms_of_day = ((hour * 60 + minute) * 60 + std::min(second, 59)) * 1000 + ms;
    return {LogTime::key(date, ms_of_day), at};
}

}  // namespace

qint64 LogTime::key(const QDate &date, int ms_of_day)
{
    // Days counted from a fixed day keep the keys positive and ordered like the dates.
    return (date.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * MS_PER_DAY + ms_of_day;
}

qint64 LogTime::of_line(QStringView line)
{
    return read_stamp(line).key;
}

qsizetype LogTime::stamp_length(QStringView line)
{
    return read_stamp(line).length;
}

LogTime::Wanted LogTime::parse_wanted(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2})[ T]\s*)?(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    Wanted wanted;
    if (!match.hasMatch())
        return wanted;
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // Fraction digits are padded on the right, so ".5" means 500 ms.
    const int ms = match.captured(7).isEmpty() ? 0 : match.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
    if (hour > 23 || minute > 59 || second > 59)
        return wanted;
    const int ms_of_day = ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    if (!match.captured(1).isEmpty()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!date.isValid())
            return wanted;
        wanted.has_date = true;
        wanted.key = key(date, ms_of_day);
    } else {
        // Without a date the key is only the time of day; resolve() places it on a day.
        wanted.key = ms_of_day;
    }
    wanted.valid = true;
    return wanted;
}

qint64 LogTime::resolve(const Wanted &wanted, qint64 last)
{
    if (!wanted.valid)
        return NONE;
    if (wanted.has_date)
        return wanted.key;
    if (last == NONE)
        return NONE;
    // Worked case: with last at 10:00, a wanted 03:12 gives 03:12 that day, while a wanted 23:00
    // is later than last and goes to the day before.
    const qint64 day_start = last - last % MS_PER_DAY;
    const qint64 same_day = day_start + wanted.key;
    return same_day <= last ? same_day : same_day - MS_PER_DAY;
}

QString LogTime::to_text(qint64 key)
{
    if (key == NONE)
        return QString();
    const QDate date = QDate(1, 1, 1).addDays(key / MS_PER_DAY);
    const int ms_of_day = static_cast<int>(key % MS_PER_DAY);
    const QTime time = QTime::fromMSecsSinceStartOfDay(ms_of_day);
    // Milliseconds show only when the key has some: "03:12:00.250", but "03:12:00".
    return date.toString(Qt::ISODate) + QLatin1Char(' ') +
           time.toString(ms_of_day % 1000 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}
