/*
 * Adds search, filtering, following, time jumps and copying to one log pane, all run on the pane's
 * thread except the whole-pane search. Each append is bracketed by before_append() and
 * after_append(), which work out how many old lines the view dropped, classify from the old last
 * line on into states_, and follow the end or keep the top line. A search marks the open last line
 * at once through classify(), then copies earlier lines into search_text_ in timed slices and runs
 * LogSearchText::search on a one-thread pool; its result comes back queued and is ignored unless
 * its Job is still search_. The filter hides blocks by their states_ bytes and keeps the user's
 * place by log line number across turning it on and off. scrolling_ marks scroll moves made by
 * this code, so that on_scrolled does not take them as the user's.
 */
#include "admin/LogPaneTools.h"

#include "admin/LogTime.h"
#include "admin/LogView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace {

// Lines looked at on each side of a line without a time stamp, for the nearest one.
constexpr int STAMP_REACH = 500;

}  // namespace

LogPaneTools::LogPaneTools(const Widgets &widgets, QObject *parent) : QObject(parent), w_(widgets)
{
    // Searches on the pool run one at a time, so a new search starts only after a cancelled one's
    // task returns.
    pool_.setMaxThreadCount(1);
    // The bars below the view never widen the pane (the form gives them no width of their own):
    // a wider view would lay out every line of a full pane anew, a stall of 100 ms.
    w_.view->set_states(&states_);
    w_.view->set_tool_tip([this](const QTextBlock &block) { return tool_tip(block); });
    w_.find_bar->hide();
    w_.new_lines->hide();
    w_.dropped->hide();
    w_.follow->setChecked(true);
    // The items go in the order of LogFilter::Mode: the index activated is cast to a Mode.
    w_.filter->clear();
    w_.filter->addItem(tr("All lines"));
    w_.filter->addItem(tr("Only matching lines"));
    w_.filter->addItem(tr("Only lines not matching"));
    make_actions();
    make_levels_menu();
    show_counts();

    connect(w_.find, &QLineEdit::textChanged, this, &LogPaneTools::search_changed);
    connect(w_.regex, &QToolButton::toggled, this, &LogPaneTools::search_changed);
    connect(w_.match_case, &QToolButton::toggled, this, &LogPaneTools::search_changed);
    connect(w_.find, &QLineEdit::returnPressed, this, [this] {
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
            find_previous();
        else
            find_next();
    });
    connect(w_.next, &QToolButton::clicked, this, &LogPaneTools::find_next);
    connect(w_.previous, &QToolButton::clicked, this, &LogPaneTools::find_previous);
    connect(w_.close, &QToolButton::clicked, this, &LogPaneTools::close_find);
    connect(w_.filter, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        LogFilter filter = filter_;
        filter.mode = static_cast<LogFilter::Mode>(index);
        set_filter(filter);
    });
    connect(w_.time, &QLineEdit::returnPressed, this, [this] { go_to_time(w_.time->text()); });
    connect(w_.errors, &QPushButton::clicked, this, [this] { jump_to_next(LogLineStates::Kind::Error); });
    connect(w_.warnings, &QPushButton::clicked, this, [this] { jump_to_next(LogLineStates::Kind::Warning); });
    connect(w_.follow, &QCheckBox::toggled, this, &LogPaneTools::set_following);
    connect(w_.new_lines, &QPushButton::clicked, this, [this] { set_following(true); });
    connect(w_.view->verticalScrollBar(), &QScrollBar::valueChanged, this, &LogPaneTools::on_scrolled);
    connect(w_.view, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // While a filter is on, a cursor move records its line by log number, so that turning the
        // filter off returns to it even after older lines were dropped (see apply_filter).
        if (filtered_) {
            filter_place_ = states_.first_line() + w_.view->textCursor().blockNumber();
            place_is_cursor_ = true;
        }
    });
}

LogPaneTools::~LogPaneTools()
{
    // The worker's task captures this: cancelling lets it stop early, and waiting keeps the object
    // alive until it has returned.
    cancel_search();
    pool_.waitForDone();
}

void LogPaneTools::make_actions()
{
    const auto action = [this](const QString &text, const QKeySequence &keys, auto slot) {
        auto *act = new QAction(text, w_.pane);
        act->setShortcut(keys);
        // With this context a shortcut fires only when focus is inside this pane, so each pane of
        // the viewer answers its own keys.
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(act, &QAction::triggered, this, slot);
        w_.pane->addAction(act);
        return act;
    };
    act_find_ = action(tr("Find..."), QKeySequence::Find, &LogPaneTools::open_find);
    act_next_ = action(tr("Find next"), QKeySequence::FindNext, &LogPaneTools::find_next);
    act_previous_ = action(tr("Find previous"), QKeySequence::FindPrevious, &LogPaneTools::find_previous);
    act_time_ = action(tr("Go to time..."), QKeySequence(QStringLiteral("Ctrl+G")), [this] {
        open_find();
        w_.time->setFocus();
        w_.time->selectAll();
    });
    act_copy_numbered_ = action(tr("Copy with line numbers"), QKeySequence(QStringLiteral("Ctrl+Shift+C")),
                                &LogPaneTools::copy_with_line_numbers);
    act_save_ = action(tr("Save lines read..."), QKeySequence::Save, [this] { save(false); });
    act_save_shown_ = action(tr("Save shown lines..."), QKeySequence(), [this] { save(true); });
    // Escape in the find bar closes it.
    auto *escape = new QAction(w_.find_bar);
    escape->setShortcut(Qt::Key_Escape);
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QAction::triggered, this, &LogPaneTools::close_find);
    w_.find_bar->addAction(escape);
    w_.view->set_menu_actions({act_find_, act_next_, act_previous_, act_time_, act_copy_numbered_, act_save_, act_save_shown_});
}

void LogPaneTools::make_levels_menu()
{
    levels_menu_ = new QMenu(w_.levels);
    // This order must match the one set_filter uses to tick the actions by index.
    const std::pair<Severity, QString> levels[] = {
        {Severity::Critical, tr("Critical")}, {Severity::Error, tr("Errors")}, {Severity::Warning, tr("Warnings")},
        {Severity::Info, tr("Info")},         {Severity::Debug, tr("Debug")}, {Severity::None, tr("Lines without a level")},
    };
    for (const auto &[severity, text] : levels) {
        QAction *act = levels_menu_->addAction(text);
        act->setCheckable(true);
        act->setChecked(true);
        connect(act, &QAction::toggled, this, [this, severity = severity](bool on) {
            LogFilter filter = filter_;
            filter.set_shown(severity, on);
            set_filter(filter);
        });
    }
    w_.levels->setMenu(levels_menu_);
    w_.levels->setPopupMode(QToolButton::InstantPopup);
}

// --- arrival -------------------------------------------------------------------------------

LogPaneTools::Arrival LogPaneTools::before_append()
{
    // The view moves its scroll bar while text goes in; scrolling_ keeps on_scrolled from taking
    // that as the user's move.
    scrolling_ = true;
    QTextDocument *document = w_.view->document();
    const QTextBlock last = document->lastBlock();
    // last_length is the last line's text without its block separator: the part classify already
    // read and counted.
    return {last, last.length() - 1, document->blockCount(), w_.view->first_shown_block()};
}

void LogPaneTools::after_append(const Arrival &arrival)
{
    scrolling_ = false;
    QTextDocument *document = w_.view->document();
    // The last line before stays (older ones may have gone): its new index tells how many.
    int first = arrival.last.isValid() ? arrival.last.blockNumber() : 0;
    const int dropped = std::max(0, arrival.blocks - 1 - first);
    if (dropped > 0) {
        states_.drop_front(dropped);
        dropped_ += dropped;
        show_dropped();
    }
    // counted_length is nonzero only when the old last line is held in states_, so that its
    // earlier matches can be taken back.
    int counted_length = first < states_.size() ? arrival.last_length : 0;
    if (first < states_.size() && states_.message(first)) {
        ++first;  // a message stays as it is; the log goes on below it
        counted_length = 0;
    }
    // From the old last line on everything is classified again, since new text may have continued
    // it.
    classify(first, counted_length);
    if (filter_.active())
        set_block_visibility(first);
    show_counts();
    if (query_)
        show_count();

    if (following_) {
        // scrolling_ keeps the jump to the end from being handled again by on_scrolled.
        scrolling_ = true;
        w_.view->verticalScrollBar()->setValue(w_.view->verticalScrollBar()->maximum());
        scrolling_ = false;
    } else {
        // When not following, the view is put back on the block that was at the top before the
        // append.
        keep_top(arrival.top);
        if (document->blockCount() > arrival.blocks || first < states_.size())
            w_.new_lines->show();
    }
}

void LogPaneTools::classify(int from_index, int counted_length)
{
    QTextDocument *document = w_.view->document();
    QTextBlock block = document->findBlockByNumber(from_index);
    // The severity of the line above is carried in, so a traceback line below a record takes the
    // record's severity.
    LogSeverity::Line previous = from_index > 0 && from_index - 1 < states_.size() ? states_.line(from_index - 1) : LogSeverity::Line();
    // The last line was counted before with its first part: that count is taken back.
    if (query_ && from_index < states_.size() && states_.matches(from_index)) {
        qsizetype start = 0;
        qsizetype length = 0;
        // Only the part counted before is searched again; its matches are subtracted and the whole
        // line is counted afresh below.
        const QString before = block.text().left(counted_length);
        for (qsizetype from = 0; query_->find(before, from, &start, &length) == LogQuery::Found::Match;
             from = start + std::max<qsizetype>(length, 1))
            --match_count_;
    }
    std::vector<quint8> states;
    for (; block.isValid(); block = block.next()) {
        const QString text = block.text();
        previous = LogSeverity::classify(text, previous);
        quint8 state = static_cast<quint8>(previous.packed());
        // An empty or invalid query marks nothing; the severity is still recorded.
        if (query_ && query_->valid() && !query_->empty()) {
            qsizetype start = 0;
            qsizetype length = 0;
            // Each match starts the next try at its start plus its length, or plus one for an
            // empty match: "aaa" searched for "a" gives matches at 0, 1 and 2, adding 3.
            for (qsizetype from = 0; from <= text.size(); from = start + std::max<qsizetype>(length, 1)) {
                const LogQuery::Found found = query_->find(text, from, &start, &length);
                // A line the expression gave up on adds one to gave_up_ and is searched no
                // further.
                if (found == LogQuery::Found::GaveUp)
                    ++gave_up_;
                if (found != LogQuery::Found::Match)
                    break;
                state |= LogLineStates::MATCH;
                ++match_count_;
            }
        }
        states.push_back(state);
    }
    // Lines before from_index keep their states; those from it on are replaced, with the counts
    // adjusted.
    states_.replace_from(from_index, states);
}

void LogPaneTools::message_shown()
{
    // Lines copied for an earlier search no longer stand where they were, so the copy starts over.
    search_text_.clear();
    cancel_search();
    // Every block now shown is a line of the message.
    states_.show_message(w_.view->document()->blockCount());
    show_counts();
    // A search that was on runs again over what is shown now.
    if (query_)
        start_search();
}

void LogPaneTools::cleared()
{
    search_text_.clear();
    cancel_search();
    states_.clear();
    match_count_ = 0;
    w_.new_lines->hide();
    show_counts();
    if (query_)
        show_count();
}

void LogPaneTools::reset()
{
    search_text_.clear();
    cancel_search();
    states_.reset();
    match_count_ = 0;
    // A new start of the log also restarts the dropped count and hides its label.
    dropped_ = 0;
    w_.new_lines->hide();
    w_.dropped->hide();
    show_counts();
    if (query_)
        show_count();
}

void LogPaneTools::show_counts()
{
    w_.errors->setText(tr("Errors: %1").arg(states_.errors()));
    w_.warnings->setText(tr("Warnings: %1").arg(states_.warnings()));
    w_.errors->setEnabled(states_.errors() > 0);
    w_.warnings->setEnabled(states_.warnings() > 0);
    w_.errors->setToolTip(tr("Go to the next error"));
    w_.warnings->setToolTip(tr("Go to the next warning"));
}

void LogPaneTools::show_dropped()
{
    w_.dropped->set_full_text(tr("Older lines dropped: %1").arg(dropped_));
    w_.dropped->setToolTip(tr("The view keeps the newest lines only, so that a log followed for days does not fill the "
                              "memory. Older lines are still in the log file on the controller."));
    w_.dropped->show();
}

// --- following -----------------------------------------------------------------------------

void LogPaneTools::set_following(bool on)
{
    following_ = on;
    // Checking the box emits toggled, which comes back here once with the same value and then
    // finds the box already set.
    if (w_.follow->isChecked() != on)
        w_.follow->setChecked(on);
    if (on) {
        w_.new_lines->hide();
        scrolling_ = true;
        w_.view->verticalScrollBar()->setValue(w_.view->verticalScrollBar()->maximum());
        scrolling_ = false;
    }
}

void LogPaneTools::on_scrolled(int value)
{
    if (scrolling_)
        return;
    // Scrolling up to read pauses the following, and scrolling to the end takes it up again.
    const bool at_end = value == w_.view->verticalScrollBar()->maximum();
    if (at_end != following_)
        set_following(at_end);
}

void LogPaneTools::keep_top(const QTextBlock &top)
{
    if (!top.isValid())
        return;
    scrolling_ = true;
    // The plain text view's scroll bar counts layout lines, so the old top block's first line
    // number puts it back at the top.
    w_.view->verticalScrollBar()->setValue(top.firstLineNumber());
    scrolling_ = false;
}

// --- find ----------------------------------------------------------------------------------

void LogPaneTools::open_find()
{
    w_.find_bar->show();
    const QTextCursor cursor = w_.view->textCursor();
    // A selection on one line is what the user wants to find.
    if (cursor.hasSelection() && !cursor.selectedText().contains(QChar::ParagraphSeparator) && cursor.selectedText().size() < 200)
        w_.find->setText(cursor.selectedText());
    w_.find->setFocus();
    w_.find->selectAll();
}

void LogPaneTools::close_find()
{
    // Clearing the field emits textChanged, so search_changed runs with an empty query and the
    // marks go.
    w_.find->clear();
    search_text_.clear();
    // An empty filter also returns the view to the place kept when the filter went on.
    set_filter(LogFilter());
    w_.find_bar->hide();
    w_.view->setFocus();
}

void LogPaneTools::search_changed()
{
    // The origin is kept as a log line number, so it still names the same line when older ones are
    // dropped before the search ends.
    search_origin_ = states_.size() > 0 ? states_.line_number(std::max(0, current_index())) : 0;
    start_search();
}

int LogPaneTools::current_index() const
{
    const QTextCursor cursor = w_.view->textCursor();
    const QTextBlock top = w_.view->first_shown_block();
    // The cursor's line when it is on screen, else the first line shown.
    const QRect shown = w_.view->viewport()->rect();
    if (shown.contains(w_.view->cursorRect(cursor).center()))
        return cursor.blockNumber();
    return top.isValid() ? top.blockNumber() : 0;
}

void LogPaneTools::cancel_search()
{
    if (search_) {
        // The flag is shared with the worker's Job; clearing search_ makes copy_lines and
        // search_done ignore this job from now on.
        search_->cancel = true;
        search_.reset();
    }
}

void LogPaneTools::start_search()
{
    cancel_search();
    // The view gets the same query to highlight what it draws.
    query_ = std::make_shared<const LogQuery>(LogQuery::Options{w_.find->text(), w_.regex->isChecked(), w_.match_case->isChecked()});
    // What is on screen is marked at once; the whole pane is searched on the worker thread.
    w_.view->set_highlight(query_);
    // Marks and counts of the old query go at once; lines are marked again as the new search finds
    // them.
    states_.clear_matches();
    match_count_ = 0;
    gave_up_ = 0;
    out_of_time_ = false;
    // With nothing to search, the count shows the error or nothing, and a Matching or NotMatching
    // filter is applied to the cleared marks.
    if (query_->empty() || !query_->valid()) {
        show_count();
        if (filter_.mode != LogFilter::Mode::All)
            apply_filter();
        return;
    }
    // The open last line is read now, as a line that arrives is: what continues it later takes
    // back what it counted.
    const int open_index = w_.view->document()->blockCount() - 1;
    // After clear_matches that line carries no mark, so nothing is taken back here.
    classify(open_index, 0);
    auto job = std::make_shared<Job>();
    job->query = query_;
    // Lines from open_line on are marked by classify as they arrive; the worker searches only
    // those before it.
    job->open_line = states_.first_line() + open_index;
    search_ = job;
    show_count();
    copy_lines(job);
}

void LogPaneTools::copy_lines(const std::shared_ptr<Job> &job)
{
    if (job != search_)
        return;  // cancelled, or a newer search
    QElapsedTimer clock;
    clock.start();
    // Lines that left the pane leave the copy; copying resumes after the last line it holds, at
    // the pane's first line at the earliest.
    search_text_.drop_before(states_.first_line());
    qint64 line = std::max(search_text_.end_line(), states_.first_line());
    QTextBlock block = block_at(static_cast<int>(line - states_.first_line()));
    for (int copied = 1; line < job->open_line && block.isValid(); ++line, ++copied, block = block.next()) {
        search_text_.append(line, block.text());
        // Every 256 lines the clock is checked; after COPY_SLICE_MS the rest waits for a later
        // turn of the event loop, so the window stays responsive while a full pane is copied.
        if (copied % 256 == 0 && clock.elapsed() >= COPY_SLICE_MS) {
            QTimer::singleShot(0, this, [this, job] { copy_lines(job); });
            return;
        }
    }
    job->pieces = search_text_.pieces();
    // The worker searches only what the job holds, and drops the pieces once searched.
    pool_.start([this, job] {
        const LogSearchText::Result result = LogSearchText::search(job->pieces, *job->query, job->cancel);
        job->pieces.clear();
        // A cancelled search posts nothing; the result is delivered queued, on the thread of this
        // object.
        if (!result.cancelled)
            QMetaObject::invokeMethod(this, [this, job, result] { search_done(job, result); }, Qt::QueuedConnection);
    });
}

void LogPaneTools::search_done(const std::shared_ptr<Job> &job, const LogSearchText::Result &result)
{
    if (job != search_)
        return;  // a newer search, or lines cleared meanwhile
    search_.reset();
    // The lines where they are now: older ones may have been dropped meanwhile.
    for (const qint64 line : result.lines) {
        // Line numbers become indexes against the current first line, so lines dropped meanwhile
        // fall below 0 and are skipped; lines from open_line on were already marked and counted by
        // classify.
        const qint64 index = line - states_.first_line();
        if (index >= 0 && index < states_.size() && line < job->open_line)
            states_.set_match(static_cast<int>(index), true);
    }
    match_count_ += result.matches;
    gave_up_ += result.gave_up;
    out_of_time_ = result.out_of_time;
    show_count();
    if (filter_.mode != LogFilter::Mode::All)
        apply_filter();
    // Incremental search: the first match from where the search started.
    const QTextCursor cursor = w_.view->textCursor();
    // When the selection is already a match, the user's place is left alone.
    const bool on_match = cursor.hasSelection() && query_->matches(cursor.selectedText());
    if (!on_match && states_.matching_lines() > 0) {
        // If the origin line is gone, index_of gives -1 and next() starts at index 0, checking
        // that line too.
        const int origin = states_.index_of(search_origin_);
        int index = origin >= 0 && states_.matches(origin) ? origin : states_.next(LogLineStates::Kind::Match, origin);
        if (index >= 0) {
            QTextCursor at(block_at(index));
            w_.view->setTextCursor(at);
            select_match(false);
        }
    }
    emit search_finished();
}

void LogPaneTools::show_count()
{
    // The colour is reset each time, so the red of an error does not stay on a later count.
    QPalette palette = w_.matches->palette();
    palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    QString text;
    if (!query_ || query_->empty()) {
        text.clear();
    } else if (!query_->valid()) {
        text = query_->error();
        palette.setColor(QPalette::WindowText, Qt::red);
    } else if (search_) {
        text = tr("Searching...");
    } else {
        text = tr("Matches: %1").arg(match_count_);
        if (gave_up_ > 0)
            text += QLatin1Char(' ') + tr("(lines the expression took too long on: %1)").arg(gave_up_);
        if (out_of_time_)
            text += QLatin1Char(' ') + tr("(search stopped after %1 s)").arg(LogSearch::TIME_LIMIT_MS / 1000);
    }
    w_.matches->setPalette(palette);
    w_.matches->set_full_text(text);
}

void LogPaneTools::find_next()
{
    // Without an open bar or a query there is nothing to step through, so the bar opens instead.
    if (!w_.find_bar->isVisible() || !query_ || query_->empty()) {
        open_find();
        return;
    }
    select_match(false);
}

void LogPaneTools::find_previous()
{
    if (!w_.find_bar->isVisible() || !query_ || query_->empty()) {
        open_find();
        return;
    }
    select_match(true);
}

// Selects the next match after the cursor (before it, backwards), in the shown lines.
void LogPaneTools::select_match(bool backwards)
{
    if (!query_ || query_->empty() || !query_->valid())
        return;
    const QTextCursor cursor = w_.view->textCursor();
    int index = cursor.blockNumber();
    // Within the cursor's line first.
    qsizetype from = backwards ? cursor.selectionStart() - cursor.block().position() : cursor.selectionEnd() - cursor.block().position();
    // At most one pass over all lines and back to the cursor's line, whose part before the cursor
    // is reached after wrapping, with from 0.
    for (int step = 0; step <= states_.size(); ++step) {
        if (index >= 0 && index < states_.size() && line_shown(index)) {
            const QTextBlock block = block_at(index);
            const QString text = block.text();
            qsizetype start = 0;
            qsizetype length = 0;
            qsizetype best_start = -1;
            qsizetype best_length = 0;
            for (qsizetype at = 0; at <= text.size() && query_->find(text, at, &start, &length) == LogQuery::Found::Match;
                 at = start + std::max<qsizetype>(length, 1)) {
                // Empty matches are skipped: they would select nothing.
                if (length == 0)
                    continue;
                // Forwards the first match starting at or after from wins; backwards the last one
                // ending at or before it, e.g. with a selection at 10..13 a match at 4..7 is taken
                // and one at 12..15 is not.
                if (!backwards && start >= from) {
                    best_start = start;
                    best_length = length;
                    break;
                }
                if (backwards && start + length <= from) {
                    best_start = start;
                    best_length = length;
                }
            }
            if (best_start >= 0) {
                QTextCursor found(block);
                found.setPosition(block.position() + static_cast<int>(best_start));
                found.setPosition(block.position() + static_cast<int>(best_start + best_length), QTextCursor::KeepAnchor);
                // Following would scroll the found line away at the next append.
                set_following(false);
                w_.view->setTextCursor(found);
                w_.view->centerCursor();
                return;
            }
        }
        // On to the next line with a match (the search marked them), wrapping around.
        index = states_.next(LogLineStates::Kind::Match, index, backwards);
        if (index < 0)
            return;
        // On any further line every match counts: from 0 forwards, from the largest int backwards.
        from = backwards ? std::numeric_limits<int>::max() : 0;
    }
}

// --- filter --------------------------------------------------------------------------------

void LogPaneTools::set_filter(const LogFilter &filter)
{
    // No change does nothing, which also ends the round trip when the widgets below are set to
    // match.
    if (filter == filter_)
        return;
    filter_ = filter;
    // setCurrentIndex does not emit activated, which Qt sends only for the user's choice.
    w_.filter->setCurrentIndex(static_cast<int>(filter.mode));
    const QList<QAction *> levels = levels_menu_->actions();
    const Severity order[] = {Severity::Critical, Severity::Error, Severity::Warning, Severity::Info, Severity::Debug, Severity::None};
    for (int i = 0; i < levels.size(); ++i) {
        // The blocker keeps toggled from calling set_filter back for each action ticked.
        const QSignalBlocker block(levels[i]);
        levels[i]->setChecked(filter.shows(order[i]));
    }
    w_.levels->setText(filter.severities == LogFilter::ALL_SEVERITIES ? tr("All levels") : tr("Some levels"));
    apply_filter();
}

bool LogPaneTools::line_shown(int index) const
{
    // Lines not yet classified are shown.
    return index >= states_.size() || filter_.accepts(states_.at(index));
}

void LogPaneTools::set_block_visibility(int from_index)
{
    QTextDocument *document = w_.view->document();
    QTextBlock block = document->findBlockByNumber(from_index);
    if (!block.isValid())
        return;
    const int start = block.position();
    for (int index = from_index; block.isValid(); block = block.next(), ++index)
        block.setVisible(line_shown(index));
    // The scroll range shrinks or grows with the lines shown: that is no move of the user's.
    scrolling_ = true;
    // The layout picks up the changed visibility only for the range marked dirty, here from the
    // first changed block to the end.
    document->markContentsDirty(start, document->characterCount() - start);
    scrolling_ = false;
}

void LogPaneTools::apply_filter()
{
    // The place: the cursor's line when it is on screen, else the first line shown. It stays
    // in view (or the next shown line after it); clearing the filter returns to where the user
    // was before it, or went to while it was on.
    int anchor = current_index();
    bool cursor_anchor = anchor >= 0 && anchor == w_.view->textCursor().blockNumber();
    // Turning a filter on keeps the place by log line number; turning it off goes back to it.
    if (!filtered_ && filter_.active() && anchor >= 0) {
        filter_place_ = states_.first_line() + anchor;
        place_is_cursor_ = cursor_anchor;
    } else if (filtered_ && !filter_.active()) {
        // The kept number turned back into an index; it is out of range if that line was dropped,
        // and then nothing is moved.
        anchor = static_cast<int>(filter_place_ - states_.first_line());
        cursor_anchor = place_is_cursor_;
    }
    filtered_ = filter_.active();
    set_block_visibility(0);
    w_.view->viewport()->update();
    // Following wins: the view goes to the end whatever the place.
    if (following_) {
        set_following(true);
        return;
    }
    if (anchor < 0 || anchor >= w_.view->document()->blockCount())
        return;
    int shown = anchor;
    while (shown < states_.size() && !line_shown(shown))
        ++shown;
    if (shown >= w_.view->document()->blockCount()) {
        shown = anchor;
        while (shown > 0 && !line_shown(shown))
            --shown;
    }
    // The cursor is moved only when its own line is still shown.
    if (cursor_anchor && shown == anchor) {
        scrolling_ = true;
        w_.view->setTextCursor(QTextCursor(block_at(anchor)));
        w_.view->centerCursor();
        scrolling_ = false;
    } else {
        keep_top(block_at(shown));
    }
}

// --- moving around -------------------------------------------------------------------------

QTextBlock LogPaneTools::block_at(int index) const
{
    return w_.view->document()->findBlockByNumber(index);
}

void LogPaneTools::move_to(int index)
{
    const QTextBlock block = block_at(index);
    if (!block.isValid())
        return;
    // Following is turned off first and scrolling_ is set around the centring, so a move that
    // lands at the end is not taken as the user scrolling there.
    set_following(false);
    w_.view->setTextCursor(QTextCursor(block));
    scrolling_ = true;
    w_.view->centerCursor();
    scrolling_ = false;
}

void LogPaneTools::jump_to_next(LogLineStates::Kind kind)
{
    int index = w_.view->textCursor().blockNumber();
    // Hidden lines are passed over; the step count stops the wrap-around after one round.
    for (int step = 0; step < states_.size(); ++step) {
        index = states_.next(kind, index);
        if (index < 0)
            return;
        if (line_shown(index)) {
            move_to(index);
            return;
        }
    }
}

bool LogPaneTools::go_to_time(const QString &text)
{
    QWidget *window = w_.view->window();
    const LogTime::Wanted wanted = LogTime::parse_wanted(text);
    if (!wanted.valid) {
        MessageBoxes::warning(window, tr("Warning"),
                              tr("\"%1\" is no time. Enter a time as HH:MM or HH:MM:SS, with a date before it as YYYY-MM-DD "
                                 "where needed.")
                                  .arg(text));
        return false;
    }
    const int n = states_.size();
    // The newest stamp decides the day of a time given without a date.
    qint64 last = LogTime::NONE;
    // The newest stamp among the last STAMP_REACH lines.
    for (int i = n - 1; i >= 0 && i >= n - STAMP_REACH && last == LogTime::NONE; --i)
        last = LogTime::of_line(block_at(i).text());
    // The stamp of a line; a line without one (a traceback, a message of several lines) has
    // that of the record above it, and lines before the first record that of the first record.
    const auto stamp_from = [&](int index) {
        QTextBlock block = block_at(index);
        for (int i = 0; i < STAMP_REACH && block.isValid(); ++i, block = block.previous()) {
            const qint64 stamp = LogTime::of_line(block.text());
            if (stamp != LogTime::NONE)
                return stamp;
        }
        block = block_at(index);
        for (int i = 0; i < STAMP_REACH && block.isValid(); ++i, block = block.next()) {
            const qint64 stamp = LogTime::of_line(block.text());
            if (stamp != LogTime::NONE)
                return stamp;
        }
        return LogTime::NONE;
    };
    // With no stamp near the end, the first stamp found from the top serves.
    if (last == LogTime::NONE && n > 0)
        last = stamp_from(0);
    const qint64 key = LogTime::resolve(wanted, last);
    // n is above 0 from here on: with no lines last stays NONE and the call returns.
    if (last == LogTime::NONE || key == LogTime::NONE) {
        MessageBoxes::warning(window, tr("Warning"), tr("The lines of this log have no time stamps."));
        return false;
    }
    // Logs are written in time order: the first line at or after the time, by halving.
    int low = 0;
    int high = n;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const qint64 stamp = stamp_from(mid);
        // A line with no stamp in reach counts as at or after the time, so the search goes on
        // before it; with stamps 10:00, 10:05, 10:10 and 10:06 wanted, low ends at 2.
        if (stamp != LogTime::NONE && stamp < key)
            low = mid + 1;
        else
            high = mid;
    }
    // A time after every stamp ends on the last line; the first shown line from there is taken.
    int index = std::min(low, n - 1);
    while (index < n - 1 && !line_shown(index))
        ++index;
    move_to(index);
    return true;
}

// --- lines as text -------------------------------------------------------------------------

QString LogPaneTools::tool_tip(const QTextBlock &block) const
{
    const int index = block.blockNumber();
    // Lines not yet classified and message lines have no log number, so no tip.
    if (index >= states_.size() || states_.message(index))
        return QString();
    QString tip = tr("Line %1 of the log").arg(QLocale().toString(states_.line_number(index)));
    const qint64 stamp = LogTime::of_line(block.text());
    if (stamp != LogTime::NONE)
        tip += QLatin1Char('\n') + tr("Time: %1").arg(LogTime::to_text(stamp));
    return tip;
}

QString LogPaneTools::lines_text(bool shown_only, bool numbered, int from_index, int to_index) const
{
    QString text;
    QTextBlock block = block_at(from_index);
    for (int index = from_index; block.isValid() && (to_index < 0 || index <= to_index); block = block.next(), ++index) {
        if (index < states_.size() && states_.message(index))
            continue;  // this program's messages are no lines of the log
        // Hidden blocks are those the filter hides.
        if (shown_only && !block.isVisible())
            continue;
        // The number is the log's, counted from first_line().
        if (numbered)
            text += QString::number(states_.first_line() + index) + QLatin1Char('\t');
        text += block.text();
        text += QLatin1Char('\n');
    }
    return text;
}

void LogPaneTools::copy_with_line_numbers()
{
    const QTextCursor cursor = w_.view->textCursor();
    QTextDocument *document = w_.view->document();
    // Whole lines from the first to the last one the selection touches, or the cursor's line
    // alone.
    const int from = cursor.hasSelection() ? document->findBlock(cursor.selectionStart()).blockNumber() : cursor.blockNumber();
    int to = cursor.hasSelection() ? document->findBlock(cursor.selectionEnd()).blockNumber() : cursor.blockNumber();
    // A selection that ends at the start of a line does not take that line.
    if (cursor.hasSelection() && to > from && document->findBlock(cursor.selectionEnd()).position() == cursor.selectionEnd())
        --to;
    // Only shown lines are copied.
    QApplication::clipboard()->setText(lines_text(true, true, from, to));
}

bool LogPaneTools::save(bool shown_only, const QString &path_given)
{
    QWidget *window = w_.view->window();
    QString path = path_given;
    if (path.isEmpty()) {
        FileDialogs::Request request;
        request.mode = FileDialogs::Request::Mode::Save;
        request.title = shown_only ? tr("Save shown lines") : tr("Save lines read");
        request.purpose = QStringLiteral("logs");
        request.filter = tr("Log files (*.log *.txt);;All files (*)");
        request.suffix = QStringLiteral("log");
        path = FileDialogs::ask(window, request);
        if (path.isEmpty())
            return false;
    }
    // Written whole or not at all: a file that was there stays until the new one is complete.
    QSaveFile file(path);
    // Without an active filter every block is shown, so no visibility check is made; the lines are
    // written as UTF-8.
    const QByteArray bytes = lines_text(shown_only && filter_.active(), false).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        MessageBoxes::critical(window, tr("Error"), tr("Cannot save the log to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
