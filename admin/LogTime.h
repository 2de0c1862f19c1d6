// Time stamps at the start of log lines ("2026-12-16 03:12:00", with a "T" between date and
// time, with ",123" or ".123456" behind the seconds, in brackets or not) and the times a user
// asks for ("03:12", "2026-12-16 03:12:30"), as keys that sort like the times they stand for.
// The keys are local wall-clock times as the log writes them: no time zone is applied, so a
// key never depends on this computer's zone.
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <limits>

class LogTime final {
public:
    static constexpr qint64 NONE = std::numeric_limits<qint64>::min();

    // Milliseconds since 0001-01-01 of the stamp at the line's start, or NONE.
    static qint64 of_line(QStringView line);
    // Length of the stamp at the line's start (fractions and closing bracket included), or 0.
    static qsizetype stamp_length(QStringView line);

    // A time typed by the user: "HH:MM", "HH:MM:SS", either behind "YYYY-MM-DD " (or a "T").
    // Without a date the key counts from the start of a day that resolve() chooses.
    struct Wanted {
        bool valid = false;
        bool has_date = false;
        qint64 key = NONE;  // with a date: a full key; without: milliseconds into the day
    };
    static Wanted parse_wanted(const QString &text);
    // The full key of a wanted time without a date: on the day of `last` (the newest stamp
    // of the log), or the day before when that time is later than `last`.
    static qint64 resolve(const Wanted &wanted, qint64 last);

    static qint64 key(const QDate &date, int ms_of_day);
    static QString to_text(qint64 key);

    static constexpr qint64 MS_PER_DAY = 24LL * 60 * 60 * 1000;
};
