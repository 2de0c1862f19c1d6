/*
 * A plain-text log view that paints a full-width tint under error and warning lines and a mark
 * under each match of a highlight query, then lets QPlainTextEdit draw the text on top. Severities
 * come from states_, looked up by block number. Tool tips come from tool_tip_ and extra
 * context-menu entries from menu_actions_.
 */
#include "admin/LogView.h"

#include "widgets/PlainText.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

namespace {

// A match longer than this is marked only up to it: a line is at most this long anyway.
constexpr int MAX_MARKS_PER_LINE = 1000;

}  // namespace

LogView::LogView(QWidget *parent) : QPlainTextEdit(parent) {}

QColor LogView::error_tint()
{
    return QColor(255, 205, 205);
}

QColor LogView::warning_tint()
{
    return QColor(255, 236, 179);
}

QColor LogView::match_mark()
{
    return QColor(255, 214, 0, 170);
}

void LogView::set_highlight(std::shared_ptr<const LogQuery> query)
{
    // An empty or invalid query is stored as none, so paintEvent skips marking without asking the
    // query.
    if (query && (query->empty() || !query->valid()))
        query.reset();
    highlight_ = std::move(query);
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent *event)
{
    marks_painted_ = 0;
    {
        QPainter painter(viewport());
        const QRect area = event->rect();
        const QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            if (!block.isVisible())
                continue;
            const QRectF rect = blockBoundingGeometry(block).translated(offset);
            // Blocks go top down, so the first one below the area to repaint ends the loop.
            if (rect.top() > area.bottom())
                break;
            if (states_) {
                const int index = block.blockNumber();
                // Blocks beyond the entries of states_ get no tint.
                if (index < states_->size() && !states_->message(index)) {
                    const Severity severity = states_->line(index).severity;
                    if (severity >= Severity::Error)
                        painter.fillRect(QRectF(0, rect.top(), viewport()->width(), rect.height()), error_tint());
                    else if (severity == Severity::Warning)
                        painter.fillRect(QRectF(0, rect.top(), viewport()->width(), rect.height()), warning_tint());
                }
            }
            if (highlight_)
                paint_marks(painter, block, rect);
        }
    }
    QPlainTextEdit::paintEvent(event);
}

void LogView::paint_marks(QPainter &painter, const QTextBlock &block, const QRectF &rect)
{
    const QString text = block.text();
    QTextLayout *layout = block.layout();
    if (!layout || text.isEmpty())
        return;
    qsizetype from = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    // from may equal text.size() so that an empty match at the end is still sought.
    for (int marks = 0; marks < MAX_MARKS_PER_LINE && from <= text.size(); ++marks) {
        if (highlight_->find(text, from, &start, &length) != LogQuery::Found::Match)
            return;
        // Stepping one past an empty match keeps it from being found again and again: start 4 with
        // length 0 gives from 5.
        from = start + std::max<qsizetype>(length, 1);
        if (length == 0)
            continue;
        // A match may run over wrapped lines of the block: one mark per line it touches.
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int line_start = line.textStart();
            const int line_end = line_start + line.textLength();
            // The match is clipped to each layout line: a match over 70-90 on lines holding 0-79
            // and 80-159 gives marks at 70-80 and 80-90.
            const int mark_start = std::max<int>(line_start, static_cast<int>(start));
            const int mark_end = std::min<int>(line_end, static_cast<int>(start + length));
            if (mark_start >= mark_end)
                continue;
            const qreal x1 = line.cursorToX(mark_start);
            const qreal x2 = line.cursorToX(mark_end);
            painter.fillRect(QRectF(rect.left() + x1, rect.top() + line.y(), x2 - x1, line.height()), match_mark());
        }
        ++marks_painted_;
    }
}

bool LogView::event(QEvent *event)
{
    // cursorForPosition finds the nearest block even below the last one, so the geometry check
    // leaves such points without a tip.
    if (event->type() == QEvent::ToolTip && tool_tip_) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint at = viewport()->mapFrom(this, help->pos());
        const QTextBlock block = cursorForPosition(at).block();
        const QString tip = block.isValid() && blockBoundingGeometry(block).translated(contentOffset()).contains(at)
                                ? tool_tip_(block)
                                : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::tool_tip(tip), this);
        return true;
    }
    return QPlainTextEdit::event(event);
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is owned here and deleted once exec returns.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (!menu_actions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(menu_actions_);
    }
    menu->exec(event->globalPos());
}
