// Every message box of the program goes through here, so that tests can answer them. The boxes
// show their texts as plain text: they carry texts from outside.
#pragma once

#include <QMessageBox>

#include <functional>

namespace MessageBoxes {

enum class Kind { Information, Warning, Critical, Question };

// Answers boxes instead of showing them; receives kind, title and text and returns the
// button "pressed". Pass an empty function to show real boxes again.
using Answerer = std::function<QMessageBox::StandardButton(Kind, const QString &title, const QString &text)>;
void set_answerer(Answerer answerer);

void information(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);
void critical(QWidget *parent, const QString &title, const QString &text);
// Yes and No; true for Yes.
bool question(QWidget *parent, const QString &title, const QString &text);
// A question with other buttons (Yes, No and Cancel, say); the button pressed.
QMessageBox::StandardButton ask(QWidget *parent, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button);

// A Yes/No question with the check box "Do not ask again"; `ask_again` becomes false when the
// user ticks it and answers. Tests answer the check box with set_check_box_answerer.
bool question_with_opt_out(QWidget *parent, const QString &title, const QString &text, bool &ask_again);
// Whether a test "ticks" the check box of the next question_with_opt_out; empty: a real box.
void set_check_box_answerer(std::function<bool()> ticked);

// For an editing dialog that is being closed: true when it may close, because nothing changed or
// the user agreed to lose the changes ("Quit without saving?"). A dialog's closeEvent ignores the
// event when this is false.
bool may_discard_changes(QWidget *parent, bool changed);

}  // namespace MessageBoxes
