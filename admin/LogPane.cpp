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
    const qsizetype shown_size = ends_line ? text.size() - 1 : text.size();

    QTextDocument *document = view_->document();
    qsizetype first_line = text.indexOf(QLatin1Char('\n'));
    if (first_line < 0 || first_line > shown_size)
        first_line = shown_size;
    qsizetype rest = 0;
    const bool continues = line_open_ && document->characterCount() > 1
                           && document->lastBlock().length() - 1 + first_line <= MAX_LINE_LENGTH;
    if (continues) {
        // The open line goes on in place; its end and the lines after it are appended below.
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.left(first_line));
        rest = first_line + 1;
    }
    // New lines go in as the view's own append does it: one layout of the new end, the scroll
    // bar moved once, and the oldest lines beyond MAX_LINES dropped in the same step.
    if (rest <= shown_size)
        view_->appendPlainText(rest == 0 && shown_size == text.size() ? text : text.mid(rest, shown_size - rest));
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
