/*
 * Routes every message box to a test's answerer or to a real QMessageBox. All real boxes show
 * their text as plain text. show picks the icon and buttons for each Kind. question_with_opt_out
 * adds a "Do not ask again" check box, with a second answerer standing in for it in tests. Both
 * answerers are function-local statics, replaced through their setters.
 */
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace MessageBoxes {
namespace {

QMessageBox::StandardButton run_box(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    // The text is set afterwards, once the plain format is in place, so it is never read as
    // markup.
    QMessageBox box(icon, title, QString(), buttons, parent);
    // Texts carry the service's error texts and the controller's names: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setDefaultButton(default_button);
    // exec returns the standard button's value, so the cast gives the button pressed.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

Answerer &answerer()
{
    static Answerer instance;
    return instance;
}

QMessageBox::StandardButton show(Kind kind, QWidget *parent, const QString &title, const QString &text)
{
    // A set answerer replaces the box entirely; parent is then unused.
    if (answerer())
        return answerer()(kind, title, text);
    switch (kind) {
    case Kind::Information: return run_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
    case Kind::Warning: return run_box(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
    case Kind::Critical: return run_box(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
    case Kind::Question:
        // The default is No, so pressing Enter on a question declines.
        return run_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    }
    // Reached only for a Kind value outside the enum.
    return QMessageBox::NoButton;
}

std::function<bool()> &check_box_answerer()
{
    static std::function<bool()> instance;
    return instance;
}

}  // namespace

void set_check_box_answerer(std::function<bool()> ticked) { check_box_answerer() = std::move(ticked); }

bool question_with_opt_out(QWidget *parent, const QString &title, const QString &text, bool &ask_again)
{
    bool yes;
    bool ticked;
    if (answerer()) {
        yes = answerer()(Kind::Question, title, text) == QMessageBox::Yes;
        // Without a check box answerer, a test counts the box as not ticked.
        ticked = check_box_answerer() && check_box_answerer()();
    } else {
        QMessageBox box(QMessageBox::Question, title, QString(), QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        // Unlike question, this box defaults to Yes.
        box.setDefaultButton(QMessageBox::Yes);
        // Parented to the box, so it is freed with it.
        auto *check = new QCheckBox(QCoreApplication::translate("MessageBoxes", "Do not ask again"), &box);
        box.setCheckBox(check);
        yes = box.exec() == QMessageBox::Yes;
        ticked = check->isChecked();
    }
    // Only an answer is remembered: No with the box ticked would make the action impossible.
    if (yes && ticked)
        ask_again = false;
    return yes;
}

void set_answerer(Answerer a) { answerer() = std::move(a); }

void information(QWidget *parent, const QString &title, const QString &text) { show(Kind::Information, parent, title, text); }
void warning(QWidget *parent, const QString &title, const QString &text) { show(Kind::Warning, parent, title, text); }
void critical(QWidget *parent, const QString &title, const QString &text) { show(Kind::Critical, parent, title, text); }

bool question(QWidget *parent, const QString &title, const QString &text)
{
    return show(Kind::Question, parent, title, text) == QMessageBox::Yes;
}

QMessageBox::StandardButton ask(QWidget *parent, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    if (answerer())
        return answerer()(Kind::Question, title, text);
    return run_box(QMessageBox::Question, parent, title, text, buttons, default_button);
}

bool may_discard_changes(QWidget *parent, bool changed)
{
    // An unchanged dialog may always close, without a box.
    return !changed
           || question(parent, QCoreApplication::translate("MessageBoxes", "Question"),
                       QCoreApplication::translate("MessageBoxes", "Quit without saving?\nUnsaved changes will be lost."));
}

}  // namespace MessageBoxes
