/*
 * Routes every file dialog either to a test's answerer or to a real QFileDialog. A request with a
 * purpose first gets its start path resolved by LastFolders, and the path chosen is handed back to
 * be remembered; without a purpose the request passes through unchanged. The answerer is a
 * function-local static, set by set_answerer and read on each call.
 */
#include "widgets/FileDialogs.h"

#include "connection/LastFolders.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {

Answerer &answerer()
{
    static Answerer instance;
    return instance;
}

// Declared ahead because ask uses it before its definition below.
QString run_dialog(QWidget *parent, const Request &request);

}  // namespace

void set_answerer(Answerer a) { answerer() = std::move(a); }

QString ask(QWidget *parent, const Request &given)
{
    if (given.purpose.isEmpty())
        return answerer() ? answerer()(given) : run_dialog(parent, given);
    const bool folder = given.mode == Request::Mode::Folder;
    LastFolders folders;
    Request request = given;
    request.start_path = folders.start_path(given.purpose, given.start_path, folder);
    const QString chosen = answerer() ? answerer()(request) : run_dialog(parent, request);
    // Called with whatever came back, including an empty text from a cancelled dialog.
    folders.remember(given.purpose, chosen, folder);
    return chosen;
}

namespace {

QString run_dialog(QWidget *parent, const Request &request)
{
    QFileDialog dialog(parent, request.title, request.start_path, request.filter);
    switch (request.mode) {
    case Request::Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case Request::Mode::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Open allows only a file that already exists.
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Request::Mode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.suffix.isEmpty())
        dialog.setDefaultSuffix(request.suffix);
    // A cancelled dialog, or one ending with other than exactly one selection, gives an empty
    // text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace

}  // namespace FileDialogs
