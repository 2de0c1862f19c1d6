#include "widgets/FileDialogs.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {

Answerer &answerer()
{
    static Answerer instance;
    return instance;
}

}  // namespace

void set_answerer(Answerer a) { answerer() = std::move(a); }

QString ask(QWidget *parent, const Request &request)
{
    if (answerer())
        return answerer()(request);
    QFileDialog dialog(parent, request.title, request.start_path, request.filter);
    switch (request.mode) {
    case Request::Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case Request::Mode::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Request::Mode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.suffix.isEmpty())
        dialog.setDefaultSuffix(request.suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace FileDialogs
