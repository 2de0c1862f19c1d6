// A regular expression for searching log text, on PCRE2 directly (the engine under
// QRegularExpression): a QRegularExpression match costs microseconds of bookkeeping each, which
// a search of a hundred thousand lines pays a hundred thousand times; here a match costs what
// the engine needs. Compiled once and then used from any thread.
//
// Each match gives up after a bounded number of engine steps (and a bounded stack), so that an
// expression that backtracks without end ("(a+)+$") costs a known time on each line.
#pragma once

#include <QString>
#include <QStringView>

#include <memory>

class LogExpression final {
public:
    // Steps of the engine in one match: some hundred microseconds at most.
    static constexpr unsigned MATCH_LIMIT = 50000;

    // The pattern is an expression, or a plain text that stands for itself.
    enum class Syntax { Expression, Literal };

    LogExpression() = default;
    LogExpression(const QString &pattern, bool match_case, Syntax syntax = Syntax::Expression);

    bool valid() const { return code_ != nullptr; }
    // The engine's description of what is wrong, and where (in characters from 0).
    const QString &error() const { return error_; }
    int error_offset() const { return error_offset_; }

    enum class Result { Match, None, GaveUp };
    // The first match in `text` at or after `from`. Text that is not valid UTF-16 gives up,
    // unless `valid_text` promises that it is (which spares checking a long text at each call).
    Result match(QStringView text, qsizetype from, qsizetype *start, qsizetype *end, bool valid_text = false) const;

private:
    struct Code;
    std::shared_ptr<Code> code_;
    QString error_;
    int error_offset_ = 0;
};
