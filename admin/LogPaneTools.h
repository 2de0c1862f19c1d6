// The tools of one log pane around its view: the severity of every line with the counts of
// errors and warnings, the follow switch and the "new lines below" marker, find (incremental,
// over the whole pane on a worker thread, cancellable), the filter, going to a time, the line
// numbers in tool tips, saving and copying. The pane's reading (LogPane) stays as it is: the
// window tells these tools before and after each piece it appends.
#pragma once

#include "admin/LogFilter.h"
#include "admin/LogLineStates.h"
#include "admin/LogQuery.h"
#include "admin/LogSearch.h"
#include "admin/LogSearchText.h"

#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QThreadPool>

#include <atomic>
#include <memory>

class ElidedLabel;
class LogView;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

class LogPaneTools final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(LogPaneTools)

public:
    // The widgets of one pane, made by the window's form.
    struct Widgets {
        QWidget *pane = nullptr;  // holds all of the pane's widgets (shortcut scope)
        LogView *view = nullptr;
        QCheckBox *follow = nullptr;
        QPushButton *errors = nullptr;
        QPushButton *warnings = nullptr;
        ElidedLabel *dropped = nullptr;
        QPushButton *new_lines = nullptr;
        QWidget *find_bar = nullptr;
        QLineEdit *find = nullptr;
        QToolButton *regex = nullptr;
        QToolButton *match_case = nullptr;
        QToolButton *previous = nullptr;
        QToolButton *next = nullptr;
        ElidedLabel *matches = nullptr;
        QToolButton *close = nullptr;
        QComboBox *filter = nullptr;
        QToolButton *levels = nullptr;
        QLineEdit *time = nullptr;
    };

    LogPaneTools(const Widgets &widgets, QObject *parent = nullptr);
    ~LogPaneTools() override;

    // Around every piece of log text the window appends to the pane.
    struct Arrival {
        QTextBlock last;
        int last_length = 0;  // of the last line, which the piece may continue
        int blocks = 0;
        QTextBlock top;
    };
    // The view may scroll itself while the text goes in (at its end it follows it): that is
    // no scrolling of the user's, so it neither starts nor pauses the following.
    Arrival before_append();
    void after_append(const Arrival &arrival);
    // After the pane showed a message of this program in place of its content.
    void message_shown();
    // After "Clear view".
    void cleared();
    // A new connection: the log is read again from its start.
    void reset();

    // The user's actions (also on the pane's shortcuts and context menu).
    void open_find();
    void close_find();
    void find_next();
    void find_previous();
    void set_filter(const LogFilter &filter);
    const LogFilter &filter() const { return filter_; }
    // Moves to the first line at or after a time ("03:12", "2026-12-16 03:12:30"); false with
    // a message when the text is no time or the log has no time stamps.
    bool go_to_time(const QString &text);
    void jump_to_next(LogLineStates::Kind kind);
    // Saves the lines read (or only those shown) atomically; asks for the file when `path`
    // is empty. False when nothing was saved.
    bool save(bool shown_only, const QString &path = QString());
    void copy_with_line_numbers();
    void set_following(bool on);

    bool following() const { return following_; }
    bool searching() const { return search_ != nullptr; }
    const LogLineStates &states() const { return states_; }
    qint64 match_count() const { return match_count_; }
    QString tool_tip(const QTextBlock &block) const;
    // The text the pane shows of its lines: every line (`shown_only` false) or the shown ones,
    // each with its number in the log when asked for.
    QString lines_text(bool shown_only, bool numbered, int from_index = 0, int to_index = -1) const;

signals:
    // A search over the whole pane has ended (its count is shown).
    void search_finished();

private:
    struct Job {
        LogSearchText::Pieces pieces;
        std::shared_ptr<const LogQuery> query;
        // The line that was open when the search began (LogLineStates numbering): the lines
        // before it are the search's, it and those after are read as they arrive.
        qint64 open_line = 0;
        std::atomic_bool cancel{false};
    };
    // Copying the lines for a search takes at most this long at a time on the GUI thread.
    static constexpr int COPY_SLICE_MS = 8;

    void make_actions();
    void make_levels_menu();
    void search_changed();
    void start_search();
    void cancel_search();
    // Copies the lines a search still needs, in slices, then starts it on the worker thread.
    void copy_lines(const std::shared_ptr<Job> &job);
    void search_done(const std::shared_ptr<Job> &job, const LogSearchText::Result &result);
    void show_count();
    // Reads the lines from `from_index` on; the first of them held `counted_length` characters
    // whose matches were counted already.
    void classify(int from_index, int counted_length);
    void apply_filter();
    void set_block_visibility(int from_index);
    void show_counts();
    void show_dropped();
    void select_match(bool backwards);
    void move_to(int index);
    void keep_top(const QTextBlock &top);
    void on_scrolled(int value);
    bool line_shown(int index) const;
    QTextBlock block_at(int index) const;
    int current_index() const;

    Widgets w_;
    LogLineStates states_;
    LogFilter filter_;
    std::shared_ptr<const LogQuery> query_;
    std::shared_ptr<Job> search_;
    // The complete lines as searches took them: the next keystroke of an incremental search
    // copies only the lines that arrived since.
    LogSearchText search_text_;
    QThreadPool pool_;
    qint64 match_count_ = 0;
    qint64 dropped_ = 0;
    int gave_up_ = 0;
    bool out_of_time_ = false;
    bool following_ = true;
    bool scrolling_ = false;  // the tools move the view themselves
    // The line a search started from: incremental search selects its first match from there.
    qint64 search_origin_ = 0;
    // Where the user was when the filter came on (or went to while it was on): clearing the
    // filter returns there. Numbered as LogLineStates numbers lines.
    bool filtered_ = false;
    qint64 filter_place_ = 0;
    bool place_is_cursor_ = false;
    QMenu *levels_menu_ = nullptr;
    QAction *act_find_ = nullptr;
    QAction *act_next_ = nullptr;
    QAction *act_previous_ = nullptr;
    QAction *act_time_ = nullptr;
    QAction *act_copy_numbered_ = nullptr;
    QAction *act_save_ = nullptr;
    QAction *act_save_shown_ = nullptr;
};
