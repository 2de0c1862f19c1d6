// Which IO rows the watch windows show: a name filter (substring, or a regular expression after
// a leading "/") and "changed only" (IOs whose value changed within the last seconds). Times are
// milliseconds that the caller passes in, so that tests set them.
#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>

class IoFilter final {
public:
    // Takes what the user typed. A pattern that does not compile narrows nothing; error() says why.
    void set_text(const QString &text);
    const QString &text() const { return text_; }
    bool is_valid() const { return error_.isEmpty(); }
    // The compiler's complaint about the pattern, with the place it points at; empty when valid.
    const QString &error() const { return error_; }

    void set_changed_only(bool on) { changed_only_ = on; }
    bool changed_only() const { return changed_only_; }
    void set_changed_window(qint64 ms) { changed_window_ms_ = ms; }

    // True when a row may be hidden at all; false lets a pass skip the filter.
    bool is_active() const;
    // The IO's value changed at `now_ms`.
    void note_change(const QString &io_name, qint64 now_ms) { changed_at_.insert(io_name, now_ms); }
    // Forgets the change times (a new set of devices).
    void clear_changes() { changed_at_.clear(); }
    bool accepts(const QString &io_name, qint64 now_ms) const;
    bool name_matches(const QString &io_name) const;

private:
    QString text_;
    QString needle_;  // the substring, empty for none or for a regular expression
    QRegularExpression expression_;
    bool use_expression_ = false;
    QString error_;
    bool changed_only_ = false;
    qint64 changed_window_ms_ = 10000;
    QHash<QString, qint64> changed_at_;
};
