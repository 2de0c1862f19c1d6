#include "widgets/MessageBoxes.h"

namespace MessageBoxes {
namespace {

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
    case Kind::Information: return QMessageBox::information(parent, title, text);
    case Kind::Warning: return QMessageBox::warning(parent, title, text);
    case Kind::Critical: return QMessageBox::critical(parent, title, text);
    case Kind::Question:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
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
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

}  // namespace MessageBoxes
