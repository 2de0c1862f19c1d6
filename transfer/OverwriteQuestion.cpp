/*
 * Asks file by file whether a transfer may replace a file that is already there, and remembers a
 * "Yes to All" or "No to All" answer in for_all_, so every later ask returns it at once without
 * showing a box.
 */
#include "transfer/OverwriteQuestion.h"

#include "widgets/MessageBoxes.h"

OverwriteQuestion::OverwriteQuestion(QWidget *parent, int existing) : parent_(parent), many_(existing > 1) {}

OverwriteQuestion::Answer OverwriteQuestion::ask(const QString &text)
{
    if (for_all_)
        return *for_all_;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (many_)
        buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
    switch (MessageBoxes::ask(parent_, tr("Overwrite files"), text, buttons, QMessageBox::No)) {
    case QMessageBox::Yes: return Answer::Overwrite;
    case QMessageBox::No: return Answer::Keep;
    // The assignment stores the answer before it is returned, so only the first "to all" click
    // ever reaches this switch.
    case QMessageBox::YesToAll: return *(for_all_ = Answer::Overwrite);
    case QMessageBox::NoToAll: return *(for_all_ = Answer::Keep);
    default: return Answer::Cancel;  // Cancel, or the box closed
    }
}
