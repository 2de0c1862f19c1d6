// The text view of one log pane: a read-only plain-text view that also paints, for the lines
// it shows, a tint behind errors and warnings and a mark behind every match of the search.
// Only the lines on screen are looked at, so a search with a hundred thousand matches costs
// the same to paint as one with a single match.
#pragma once

#include "admin/LogLineStates.h"
#include "admin/LogQuery.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <functional>
#include <memory>

class LogView final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY(LogView)

public:
    explicit LogView(QWidget *parent = nullptr);

    // The states of the pane's lines, in the order of the view's blocks.
    void set_states(const LogLineStates *states) { states_ = states; }
    // The query whose matches are marked; none: no marks.
    void set_highlight(std::shared_ptr<const LogQuery> query);
    // The text of a line's tool tip (its place in the log); empty: no tool tip.
    using ToolTip = std::function<QString(const QTextBlock &)>;
    void set_tool_tip(ToolTip tool_tip) { tool_tip_ = std::move(tool_tip); }
    // Extra entries at the end of the context menu.
    void set_menu_actions(const QList<QAction *> &actions) { menu_actions_ = actions; }

    QTextBlock first_shown_block() const { return firstVisibleBlock(); }
    // Matches marked in the last paint (for tests: what the user sees).
    int marks_painted() const { return marks_painted_; }

    static QColor error_tint();
    static QColor warning_tint();
    static QColor match_mark();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void paint_marks(QPainter &painter, const QTextBlock &block, const QRectF &rect);

    const LogLineStates *states_ = nullptr;
    std::shared_ptr<const LogQuery> highlight_;
    ToolTip tool_tip_;
    QList<QAction *> menu_actions_;
    int marks_painted_ = 0;
};
