// Answers every message box of the program instead of showing it, and keeps what each box said.
// Questions get the queued answers first, then `answer`. Compiled into the tests that link the
// shared widgets (the test-support library itself links no widgets).
#pragma once

#include "widgets/MessageBoxes.h"

#include <QQueue>
#include <QStringList>
#include <QVector>

class BoxRecorder {
public:
    struct Box {
        MessageBoxes::Kind kind;
        QString title;
        QString text;
    };

    BoxRecorder()
    {
        MessageBoxes::set_answerer([this](MessageBoxes::Kind kind, const QString &title, const QString &text) {
            seen.append({kind, title, text});
            shown << title + QStringLiteral(": ") + text;
            if (kind == MessageBoxes::Kind::Question && !answers.isEmpty())
                return answers.dequeue();
            return answer;
        });
        MessageBoxes::set_check_box_answerer([this] { return tick_do_not_ask_again; });
    }
    ~BoxRecorder()
    {
        MessageBoxes::set_answerer({});
        MessageBoxes::set_check_box_answerer({});
    }
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    void clear()
    {
        seen.clear();
        shown.clear();
    }
    QStringList titles() const
    {
        QStringList list;
        for (const Box &box : seen)
            list << box.title;
        return list;
    }
    QStringList texts(MessageBoxes::Kind kind) const
    {
        QStringList list;
        for (const Box &box : seen)
            if (box.kind == kind)
                list << box.text;
        return list;
    }

    QVector<Box> seen;
    QStringList shown; // "title: text" of each box, in order
    // What every box is answered with (questions: Yes or No); the queue goes first for questions.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QQueue<QMessageBox::StandardButton> answers;
    // Whether "Do not ask again" is ticked in questions that offer it.
    bool tick_do_not_ask_again = false;
};
