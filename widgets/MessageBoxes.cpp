#include "widgets/MessageBoxes.h"

#include <QCoreApplication>

namespace MessageBoxes {
namespace {

QMessageBox::StandardButton run_box(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, QString(), buttons, parent);
    // Texts carry the service's error texts and the controller's names: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

Answerer &answerer()
{
    static Answerer instance;
    return instance;
}

QMessageBox::StandardButton show(Kind kind, QWidget *parent, const QString &title, const QString &text)
{
    if (answerer())
        return answerer()(kind, title, text);
    switch (kind) {
    case Kind::Information: return run_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
    case Kind::Warning: return run_box(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
    case Kind::Critical: return run_box(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
    case Kind::Question:
        return run_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    }
    return QMessageBox::NoButton;
}

}  // namespace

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
    return !changed
           || question(parent, QCoreApplication::translate("MessageBoxes", "Question"),
                       QCoreApplication::translate("MessageBoxes", "Quit without saving?\nUnsaved changes will be lost."));
}

}  // namespace MessageBoxes
