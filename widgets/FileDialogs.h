// Every file dialog of the program goes through here, so that tests can answer them.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace FileDialogs {

struct Request {
    enum class Mode { Save, Open, Folder };
    Mode mode = Mode::Open;
    QString title;
    QString start_path;
    QString filter;
    QString suffix;
    // With a purpose ("program_upload", "snapshots", ...), a start path that is relative or
    // missing is resolved to the folder last used for it (never the working directory), and
    // the folder of the choice is remembered for the next time.
    QString purpose;
};

// Answers dialogs instead of showing them (with the start path resolved): returns the chosen
// path, or an empty text for a dialog that ended without one. Pass an empty function to show real dialogs again.
using Answerer = std::function<QString(const Request &)>;
void set_answerer(Answerer answerer);

// Runs a modal file dialog as a child of `parent` (so that rejecting the parent can reject it
// too); the one chosen path, or empty when the dialog ended otherwise.
QString ask(QWidget *parent, const Request &request);

}  // namespace FileDialogs
