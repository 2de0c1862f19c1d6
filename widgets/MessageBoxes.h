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

// For an editing dialog that is being closed: true when it may close, because nothing changed or
// the user agreed to lose the changes ("Quit without saving?"). A dialog's closeEvent ignores the
// event when this is false.
bool may_discard_changes(QWidget *parent, bool changed);

}  // namespace MessageBoxes
