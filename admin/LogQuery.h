// What the user searches a log for: a plain text or a regular expression, with or without
// matching case, compiled once and used from any thread (all members are const).
//
// A regular expression is the user's own and may backtrack without end on some lines
// ("(a+)+$"): every match gives up after a bounded number of steps (LogExpression), and such a
// line is reported as not searched rather than held for minutes.
#pragma once

#include "admin/LogExpression.h"

#include <QCoreApplication>
#include <QString>
#include <QStringView>

class LogQuery final {
    Q_DECLARE_TR_FUNCTIONS(LogQuery)

public:
    struct Options {
        QString pattern;
        bool regex = false;
        bool match_case = false;
        bool operator==(const Options &other) const = default;
    };

    LogQuery() = default;
    explicit LogQuery(const Options &options);

    const Options &options() const { return options_; }
    bool empty() const { return options_.pattern.isEmpty(); }
    bool valid() const { return error_.isEmpty(); }
    // Why the expression cannot be used, for the user; empty when it can.
    const QString &error() const { return error_; }

    enum class Found { Match, None, GaveUp };
    // The first match in `line` at or after `from`: its start and length.
    Found find(QStringView line, qsizetype from, qsizetype *start, qsizetype *length) const;
    // Whether the line holds a match (GaveUp counts as none; see `*gave_up`).
    bool matches(QStringView line, bool *gave_up = nullptr) const;

    // An expression that looks beyond the match itself, or at the ends of its subject, can
    // only be matched against each line by itself: within a longer text it would see the
    // neighbouring lines.
    bool line_by_line() const { return line_by_line_; }
    // Plain text too is matched by the engine, as a literal.
    const LogExpression &expression() const { return expression_; }

private:
    Options options_;
    QString error_;
    LogExpression expression_;
    bool line_by_line_ = false;
};
