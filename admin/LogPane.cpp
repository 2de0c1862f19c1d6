#include "admin/LogPane.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LogPane::LogPane(QPlainTextEdit *view) : view_(view)
{
    view_->setMaximumBlockCount(MAX_LINES);
}

void LogPane::append(const QString &text)
{
    if (text.isEmpty())
        return;
    // The line feed that ends the text is not shown (it would show as an empty last line);
    // it closes the line, so that the next text starts a line of its own.
    const bool ends_line = text.endsWith(QLatin1Char('\n'));
    const QString shown = ends_line ? text.left(text.size() - 1) : text;

    QTextDocument *document = view_->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const bool empty = document->characterCount() <= 1;
    qsizetype first_line = shown.indexOf(QLatin1Char('\n'));
    if (first_line < 0)
        first_line = shown.size();
    const bool continues = line_open_ && document->lastBlock().length() - 1 + first_line <= MAX_LINE_LENGTH;
    if (!empty && !continues)
        cursor.insertBlock();
    cursor.insertText(shown);
    cursor.endEditBlock();
    line_open_ = !ends_line;
    if (document->characterCount() > MAX_CHARACTERS)
        drop_oldest();
}

void LogPane::drop_oldest()
{
    QTextDocument *document = view_->document();
    // Whole lines go, from the first one up to the one holding the excess; lines are at most
    // MAX_LINE_LENGTH long, so the pane keeps nearly KEPT_CHARACTERS.
    const QTextBlock last_dropped = document->findBlock(document->characterCount() - KEPT_CHARACTERS);
    if (!last_dropped.isValid() || last_dropped == document->lastBlock())
        return;
    QTextCursor cursor(document);
    cursor.setPosition(last_dropped.next().position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void LogPane::show_message(const QString &text)
{
    view_->setPlainText(text);
    line_open_ = false;
}

void LogPane::clear()
{
    view_->clear();
    line_open_ = false;
}
