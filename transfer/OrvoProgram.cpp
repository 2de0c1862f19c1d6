/*
 * A dialog for the controller's PLC program settings and for moving program files, Lumexa
 * configurations and process images to and from it. exec loads the service configuration and the
 * remote file list into `dc_` and `file_list_`, and every field is filled from them; accept saves
 * an edited copy and adopts it only after the save succeeds. Archive, folder and kept-version
 * uploads all lead to send_program, which confirms, may clear the controller, runs a
 * SendProgramJob, reloads the file list and may send a Lumexa configuration. Each download is
 * described by a Download value and carried out by download().
 */
#include "transfer/OrvoProgram.h"

#include "connection/AccessLevel.h"
#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "transfer/ArchiveExtract.h"
#include "widgets/FileDialogs.h"
#include "transfer/ProgramUploadJobs.h"
#include "transfer/ProgramVersions.h"
#include "transfer/SendFile.h"
#include "transfer/TransferCalls.h"
#include "transfer/LumexaChange.h"
#include "transfer/UploadConfirm.h"
#include "transfer/UploadRoot.h"
#include "widgets/MessageBoxes.h"

#include "ui_diag_program.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Log category for refused archives, skipped entries, write failures and Lumexa read errors in
// this dialog.
Q_LOGGING_CATEGORY(lc, "orvoprogram")

using TransferCalls::is_bytes;
using TransferCalls::is_int;
using TransferCalls::is_true;

// Dialog options kept across sessions; the constructor reads all three, and the format index is
// written again on every change of the combo box.
const QString KEY_FORMAT = QStringLiteral("program/cbb_format_index");
const QString KEY_LUMEXA = QStringLiteral("program/cbx_lumexa_checked");
const QString KEY_CLEAR = QStringLiteral("program/cbx_clear_checked");

// Service configuration keys that this dialog shows and edits: fill reads them, edited_config
// writes them and changed compares them.
const QString PLCPROGRAM = QStringLiteral("plcprogram");
const QString PLCARGUMENTS = QStringLiteral("plcarguments");
const QString WORKDIR_SET_UID = QStringLiteral("plcworkdir_set_uid");
const QString WATCHDOG = QStringLiteral("plcprogram_watchdog");

// Shown skipped entries: enough to see what happened, not a box taller or wider than the screen.
constexpr int SHOWN_SKIPPED = 15;
// A longer name is cut in the middle: the first 39 characters, an ellipsis, then the last 40,
// which makes 80 characters in all.
constexpr int SHOWN_NAME_CHARS = 80;

// A remembered path wins; otherwise the name with the suffix is used, e.g. start "", name "cell1",
// suffix "zip" gives "cell1.zip".
QString with_name(const QString &start, const QString &name, const QString &suffix)
{
    return start.isEmpty() ? name + QLatin1Char('.') + suffix : start;
}

}  // namespace

OrvoProgram::OrvoProgram(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::diag_program>())
{
    ui_->setupUi(this);
    // Fixed at the form's size, unless larger fonts need more room than that: texts stay whole.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // Enabled only while format index 1 is selected; on_cbb_format_currentIndexChanged sets this.
    ui_->cbx_lumexa->setEnabled(false);
    ui_->cbb_format->setCurrentIndex(settings().value(KEY_FORMAT, 0).toInt());
    ui_->cbx_lumexa->setChecked(settings().value(KEY_LUMEXA, false).toBool());
    ui_->cbx_clear->setChecked(settings().value(KEY_CLEAR, false).toBool());
}

OrvoProgram::~OrvoProgram() = default;

// Index 0 is ZIP; every other index means the TAR/TGZ path in the download and upload code.
bool OrvoProgram::zip_format() const { return ui_->cbb_format->currentIndex() == 0; }

int OrvoProgram::exec()
{
    // Returns Rejected without showing the dialog when there is no connection, when the
    // configuration cannot be loaded, or when the file list is not a QVariantList; the QVariant()
    // default fails that check.
    if (!cm().connected())
        return Rejected;
    const std::optional<ServiceConfig> config = ServiceConfig::load(cm());
    const QVariant list = cm().call_remote_function(QStringLiteral("get_filelist"), {}, QVariant());
    if (!config || list.userType() != QMetaType::QVariantList)
        return Rejected;
    // From here on `dc_` stands for the configuration as it is on the controller; changed()
    // compares against it and edited_config starts from it.
    dc_ = *config;
    file_list_ = list.toStringList();
    fill(false);
    apply_access_level();
    return QDialog::exec();
}

void OrvoProgram::apply_access_level()
{
    // Higher access levels unlock more: configuration fields first, then downloads, and uploads
    // only at developer level.
    const int level = cm().xml_mode();
    for (QWidget *w : {static_cast<QWidget *>(ui_->cbb_plcprogram), static_cast<QWidget *>(ui_->txt_plcarguments),
                       static_cast<QWidget *>(ui_->cbx_plcworkdir_set_uid)})
        w->setEnabled(level >= AccessLevel::CHANGE_CONFIGURATION);
    for (QWidget *w : {ui_->btn_program_download, ui_->btn_lumexa_download, ui_->btn_procimg_download})
        w->setEnabled(level >= AccessLevel::OPTIONS_AND_PROGRAMS);
    for (QWidget *w : {ui_->btn_program_upload, ui_->btn_program_upload_folder, ui_->btn_lumexa_upload})
        w->setEnabled(level >= AccessLevel::DEVELOPER);
}

void OrvoProgram::fill(bool file_list_only)
{
    // When only the list is refreshed, the user's current choice of start program is kept;
    // otherwise the configured one is used.
    const QString wanted = file_list_only ? ui_->cbb_plcprogram->currentText() : dc_.text(PLCPROGRAM);
    QStringList names = file_list_;
    names.sort();
    // This name is never offered as a start program.
    names.removeAll(QStringLiteral(".placeholder"));
    ui_->cbb_plcprogram->clear();
    // The empty first entry means no start program; accept refuses to save while it is selected.
    ui_->cbb_plcprogram->addItem(QString());
    ui_->cbb_plcprogram->addItems(names);
    if (!wanted.isEmpty() && !names.contains(wanted))
        qCWarning(lc).noquote() << QStringLiteral("File %1 is not in list").arg(wanted);
    // findText returns -1 for a name that is missing, and std::max turns that into 0. So a
    // configured "main" that is absent from the list is logged and the field shows the empty
    // entry.
    ui_->cbb_plcprogram->setCurrentIndex(std::max(0, ui_->cbb_plcprogram->findText(wanted, Qt::MatchExactly)));
    if (file_list_only)
        return;
    ui_->txt_plcarguments->setText(dc_.text(PLCARGUMENTS));
    ui_->cbx_plcworkdir_set_uid->setChecked(dc_.integer(WORKDIR_SET_UID) != 0);
    ui_->sbx_plcprogram_watchdog->setValue(dc_.integer(WATCHDOG));
}

ServiceConfig OrvoProgram::edited_config() const
{
    // Only the four edited keys are replaced; every other key keeps its loaded value.
    ServiceConfig config = dc_;
    config.set(PLCPROGRAM, ui_->cbb_plcprogram->currentText());
    config.set(PLCARGUMENTS, ui_->txt_plcarguments->text());
    config.set(WORKDIR_SET_UID, ui_->cbx_plcworkdir_set_uid->isChecked() ? 1 : 0);
    config.set(WATCHDOG, ui_->sbx_plcprogram_watchdog->value());
    return config;
}

bool OrvoProgram::changed() const
{
    // The checkbox counts as 1 or 0 and is compared with the stored integer.
    return ui_->cbb_plcprogram->currentText() != dc_.text(PLCPROGRAM) ||
           ui_->txt_plcarguments->text() != dc_.text(PLCARGUMENTS) ||
           (ui_->cbx_plcworkdir_set_uid->isChecked() ? 1 : 0) != dc_.integer(WORKDIR_SET_UID) ||
           ui_->sbx_plcprogram_watchdog->value() != dc_.integer(WATCHDOG);
}

void OrvoProgram::accept()
{
    // With nothing changed the dialog closes without contacting the controller.
    if (!changed()) {
        QDialog::accept();
        return;
    }
    if (ui_->cbb_plcprogram->currentText().isEmpty()) {
        MessageBoxes::critical(this, tr("Error"), tr("You must select a start program before uploading the settings."));
        return;
    }
    if (!MessageBoxes::question(this, tr("Question"),
                                tr("Saving settings on Orvo.\n\nThe settings of the PLC program have changed: "
                                   "your PLC program will be restarted.")))
        return;
    // When the save fails the dialog stays open with the user's edits. `dc_` changes only after
    // success, so afterwards changed() reports false.
    ServiceConfig config = edited_config();
    if (!config.save(cm())) {
        MessageBoxes::critical(this, tr("Error"),
                               tr("Cannot save settings on Orvo.\nTry saving the values one more time and check the "
                                  "Kelmond log files if the error occurs again."));
        return;
    }
    dc_ = config;
    QDialog::accept();
}

// Besides user cancel, this also runs when the connection closes.
void OrvoProgram::reject()
{
    // The main window rejects us when the connection closes: an open file dialog goes too.
    for (QFileDialog *dialog : findChildren<QFileDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
    // Restores the fields from `dc_` so that the discarded edits do not show again.
    fill(false);
    QDialog::reject();
}

void OrvoProgram::closeEvent(QCloseEvent *event)
{
    // If the user keeps the changes, the event is ignored and the window stays open.
    if (!MessageBoxes::may_discard_changes(this, changed())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void OrvoProgram::on_cbb_format_currentIndexChanged(int index)
{
    // Stored right away, so the format choice holds for the next dialog even if this one is
    // rejected.
    settings().setValue(KEY_FORMAT, index);
    ui_->cbx_lumexa->setEnabled(index == 1);
}

// Asks where to save, remembers the choice, fetches the bytes and writes them aside and renamed,
// so that a failed write leaves no half file and keeps an older one. Each kind of download has
// its own words for each outcome.
void OrvoProgram::download(const FileDialogs::Request &request, const Download &what)
{
    // Returns without a message when not connected or when the file dialog is cancelled.
    if (!cm().connected())
        return;
    const QString path = FileDialogs::ask(this, request);
    if (path.isEmpty())
        return;
    // The chosen path is remembered before the fetch, so it is kept even if the download then
    // fails.
    cm().update_settings([&](OrvoSettings &r) { what.remember(r, path); });
    const QVariant data = cm().call_remote_function(what.method, what.arguments);
    if (!is_bytes(data)) {
        MessageBoxes::critical(this, tr("Error"), what.not_loaded);
        return;
    }
    const QByteArray bytes = data.toByteArray();
    QSaveFile file(path);
    // QSaveFile writes to a side file and replaces `path` only on commit; a short write or a
    // failed commit leaves any earlier file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        // A message containing "%1" gets the path, and for not_saved also the error string. E.g.
        // "Cannot save the process image to:\n%1\n%2" becomes the path, then e.g. "Permission
        // denied". The program download's texts have no "%1" and are shown as they are.
        const bool names_file = what.saved.contains(QLatin1String("%1"));
        MessageBoxes::information(this, tr("Success"), names_file ? what.saved.arg(path) : what.saved);
        return;
    }
    qCCritical(lc).noquote() << QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    const bool names_file = what.not_saved.contains(QLatin1String("%1"));
    MessageBoxes::critical(this, tr("Error"), names_file ? what.not_saved.arg(path, file.errorString()) : what.not_saved);
}

void OrvoProgram::on_btn_program_download_clicked()
{
    const bool zip = zip_format();
    const OrvoSettings record = cm().settings();
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.purpose = QStringLiteral("program_download");
    if (zip) {
        request.title = tr("Save ZIP archive");
        request.start_path = with_name(record.last_zip_file, record.name, QStringLiteral("zip"));
        request.filter = tr("ZIP archive (*.zip);;All files (*.*)");
        request.suffix = QStringLiteral("zip");
    } else {
        request.title = tr("Save TGZ archive");
        request.start_path = with_name(record.last_tar_file, record.name, QStringLiteral("tgz"));
        request.filter = tr("TGZ archive (*.tgz);;All files (*.*)");
        request.suffix = QStringLiteral("tgz");
    }
    Download what;
    what.method = QStringLiteral("plcdownload");
    // Arguments are the archive format word, "zip" or "tar", and whether to include the Lumexa
    // configuration.
    what.arguments = {zip ? QStringLiteral("zip") : QStringLiteral("tar"), ui_->cbx_lumexa->isChecked()};
    // Each format remembers its own last archive path, so switching formats does not overwrite the
    // other's start path.
    what.remember = [zip](OrvoSettings &r, const QString &path) { (zip ? r.last_zip_file : r.last_tar_file) = path; };
    what.not_loaded = tr("Cannot load PLC program from Orvo.");
    what.saved = tr("Transfer successfully completed.");
    what.not_saved = tr("Cannot save the archive or extract the files.\nTry again.");
    download(request, what);
}

void OrvoProgram::on_btn_program_upload_clicked()
{
    if (!cm().connected())
        return;
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Open;
    request.purpose = QStringLiteral("program_upload");
    request.start_path = cm().settings().last_file_upload;
    if (zip_format()) {
        request.title = tr("Upload content of ZIP archive");
        request.filter = tr("ZIP archive (*.zip);;All files (*.*)");
        request.suffix = QStringLiteral("zip");
    } else {
        request.title = tr("Upload content of TAR archive");
        request.filter = tr("TAR archive (*.tgz);;All files (*.*)");
        request.suffix = QStringLiteral("tgz");
    }
    const QString path = FileDialogs::ask(this, request);
    if (path.isEmpty())
        return;
    // Remembered before the archive is checked or unpacked.
    cm().update_settings([&](OrvoSettings &r) { r.last_file_upload = path; });
    upload_archive(path);
}

void OrvoProgram::upload_archive(const QString &path)
{
    const bool zip = zip_format();
    const auto format = zip ? ArchiveExtract::Format::Zip : ArchiveExtract::Format::Tar;
    // The file's type is checked against the selected format before anything is unpacked.
    if (!ArchiveExtract::is_archive(path, format)) {
        MessageBoxes::critical(this, tr("Error"),
                               zip ? tr("The selected file is not a ZIP archive.") : tr("The selected file is not a TAR archive."));
        return;
    }
    // Removed with everything in it when this function ends, whatever happened.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        qCCritical(lc).noquote() << "Cannot make a temporary folder:" << temp.errorString();
        MessageBoxes::critical(this, tr("Error"), tr("Cannot save the archive or extract the files.\nTry again."));
        return;
    }
    // `extract` is declared after `temp`, so it is destroyed first, before the temporary folder
    // and its contents are removed.
    ExtractJob extract(path, format, temp.path(), this);
    extract.exec_dialog(tr("Upload PLC program"));
    extract.wait();
    const ArchiveExtract::Result &extracted = extract.result();
    // A cancel by the user ends the upload without a message.
    if (extracted.cancelled)
        return;
    if (!extracted.ok) {
        qCWarning(lc).noquote() << "Archive" << path << "refused:" << extracted.error;
        MessageBoxes::critical(this, tr("Error"), tr("Cannot extract the archive; nothing was sent.\n%1").arg(extracted.error));
        return;
    }
    // Skipped entries are sent only if the user agrees to upload the rest without them.
    if (!extracted.skipped.isEmpty() && !send_despite_skipped(extracted.skipped))
        return;

    // The content of the unpacked archive is sent, not the archive file.
    send_program_tree(temp.path(), false);
}

void OrvoProgram::on_btn_program_upload_folder_clicked()
{
    if (!cm().connected())
        return;
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Folder;
    request.purpose = QStringLiteral("program_upload");
    request.title = tr("Upload content of folder");
    // path() gives the parent of the remembered entry, e.g. "/work/prog" gives "/work", so the
    // dialog opens next to the folder used last time.
    request.start_path = QFileInfo(cm().settings().last_file_upload).path();
    const QString folder = FileDialogs::ask(this, request);
    if (folder.isEmpty())
        return;
    cm().update_settings([&](OrvoSettings &r) { r.last_file_upload = folder; });
    upload_folder(folder);
}

void OrvoProgram::upload_folder(const QString &folder)
{
    // A path that no longer exists, or is not a folder, is refused before any files are listed.
    if (!QFileInfo(folder).isDir()) {
        MessageBoxes::critical(this, tr("Error"), tr("The selected folder cannot be read."));
        return;
    }
    // The folder stands where an archive's unpacked content would: the same root rule.
    send_program_tree(folder, true);
}

void OrvoProgram::send_program_tree(const QString &dir, bool is_folder)
{
    // An empty tree stops here with a warning, before the confirmation or any clearing.
    const QStringList files = list_files(dir);
    if (files.isEmpty()) {
        MessageBoxes::warning(this, tr("No files to upload"), tr("No files found in the selected location or archive."));
        return;
    }
    // The upload root comes from the tree's top-level entries. The source decides only the wording
    // of the Lumexa message and whether the Lumexa step runs; "clear" comes from the checkbox.
    send_program(dir, files, choose_upload_root(top_entries(dir)), is_folder ? Source::Folder : Source::Archive,
                 ui_->cbx_clear->isChecked());
}

bool OrvoProgram::send_program(const QString &dir, const QStringList &files, const UploadRoot &root, Source source, bool clear)
{
    // Nothing reaches the controller unless the preview is confirmed.
    if (!confirm_upload(dir, files, root, clear))
        return false;
    // The default value is false, so a failed call counts as a failed clean and the upload is
    // aborted before any file is sent.
    if (clear && !is_true(cm().call_remote_function(QStringLiteral("plcuploadclean"), {}, false))) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot delete files on Orvo.\nUpload aborted. Try again."));
        return false;
    }
    // Files are sent relative to root.folder; the configured start program lets the job report
    // whether that program was among the files sent.
    SendProgramJob send(dir, files, root.folder, dc_.text(PLCPROGRAM), this);
    send.exec_dialog(tr("Upload PLC program"));
    send.wait();
    switch (send.outcome()) {
    case SendProgramJob::Outcome::Done:
        break;
    case SendProgramJob::Outcome::Cancelled:
        return false;  // what was sent stays on the controller
    case SendProgramJob::Outcome::Refused:
        MessageBoxes::critical(this, tr("Error"), tr("Orvo cannot process some parts of the transmission."));
        return false;
    case SendProgramJob::Outcome::TransmissionFailed:
    case SendProgramJob::Outcome::ReadFailed:
        MessageBoxes::critical(this, tr("Error"),
                               QStringList{tr("Errors occurred during transmission."), send.read_error()}.join(QLatin1Char('\n')).trimmed());
        return false;
    }
    MessageBoxes::information(this, tr("Success"), tr("The PLC program was transferred successfully."));
    // The default QVariantList() means a failed call gives an empty list. fill(true) rebuilds the
    // combo box but keeps the current choice.
    file_list_ = cm().call_remote_function(QStringLiteral("get_filelist"), {}, QVariantList()).toStringList();
    fill(true);
    // A restored version skips the start program warning and the Lumexa step; restore_version
    // handles the start program itself.
    if (source == Source::Version)
        return true;
    warn_if_start_program_missing(send.start_program_sent());
    if (!ui_->cbx_lumexa->isChecked())
        return true;
    // The Lumexa step runs only when the checkbox is set. The configuration comes from the
    // unpacked tree with remember=false, so a temporary path is never stored as the last Lumexa
    // file.
    if (root.config_file.isEmpty())
        MessageBoxes::critical(this, tr("Error"), source == Source::Folder ? tr("There is no Lumexa configuration in this folder.")
                                                                           : tr("There is no Lumexa configuration in this archive."));
    else
        upload_lumexa(QDir(dir).filePath(root.config_file), false);
    return true;
}

void OrvoProgram::on_btn_versions_clicked()
{
    if (!cm().connected())
        return;
    ProgramVersions::Restore restore;
    // Below developer level `restore` stays empty, so the versions dialog gets no restore action.
    if (cm().xml_mode() >= AccessLevel::DEVELOPER)
        restore = [this](const VersionHistory::Version &version) { restore_version(version); };
    ProgramVersions versions(cm().settings(), restore, this);
    versions.exec();
}

void OrvoProgram::restore_version(const VersionHistory::Version &version)
{
    // Works like upload_archive, but always unpacks a ZIP from the version history.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        qCCritical(lc).noquote() << "Cannot make a temporary folder:" << temp.errorString();
        MessageBoxes::critical(this, tr("Error"), tr("Cannot save the archive or extract the files.\nTry again."));
        return;
    }
    ExtractJob extract(VersionHistory::archive_of(version), ArchiveExtract::Format::Zip, temp.path(), this);
    extract.exec_dialog(tr("Restore PLC program"));
    extract.wait();
    const ArchiveExtract::Result &extracted = extract.result();
    if (extracted.cancelled)
        return;
    if (!extracted.ok) {
        qCWarning(lc).noquote() << "Kept version" << version.folder << "refused:" << extracted.error;
        MessageBoxes::critical(this, tr("Error"), tr("The kept version cannot be unpacked: %1").arg(extracted.error));
        return;
    }
    if (!extracted.skipped.isEmpty() && !send_despite_skipped(extracted.skipped))
        return;
    const QStringList files = list_files(temp.path());
    if (files.isEmpty()) {
        MessageBoxes::warning(this, tr("No files to upload"), tr("The kept version holds no files."));
        return;
    }
    // The version is the whole program folder as it was: no root rule, and nothing else stays.
    if (!send_program(temp.path(), files, UploadRoot{}, Source::Version, true))
        return;
    // Its start program is offered in the field; saving it is the user's choice (it restarts the program).
    const int start = ui_->cbb_plcprogram->findText(version.meta.start_program, Qt::MatchExactly);
    if (!version.meta.start_program.isEmpty() && start > 0)
        ui_->cbb_plcprogram->setCurrentIndex(start);
}

void OrvoProgram::warn_if_start_program_missing(bool sent)
{
    // Only a start program that was chosen can be missing; one already on Orvo is not.
    const QString start = dc_.text(PLCPROGRAM);
    // `file_list_` has already been reloaded after the upload here, so "on Orvo" means in the
    // current remote list.
    if (sent || start.isEmpty() || file_list_.contains(start))
        return;
    MessageBoxes::warning(this, tr("Warning"),
                          tr("The selected PLC start program \"%1\" is neither in the uploaded files nor on Orvo.\n"
                             "Check the PLC start program field.")
                              .arg(start));
}

bool OrvoProgram::confirm_upload(const QString &folder, const QStringList &files, const UploadRoot &root, bool clear)
{
    UploadPreview::Plan plan;
    // The preview lists only files under the chosen root, with the prefix removed. E.g. root
    // "prog": "prog/bin/main" is shown as "bin/main", and "readme" is left out. With no root the
    // prefix is empty and every file matches.
    plan.upload.root = root.folder.isEmpty() ? folder : QDir(folder).filePath(root.folder);
    const QString prefix = root.folder.isEmpty() ? QString() : root.folder + QLatin1Char('/');
    for (const QString &file : files) {
        if (file.startsWith(prefix))
            plan.upload.files << file.mid(prefix.size());
    }
    plan.remove_others = clear;
    plan.start_program = dc_.text(PLCPROGRAM);
    // Level 2 is the threshold for downloads, and also for the download buttons in
    // apply_access_level.
    plan.may_download = cm().xml_mode() >= 2;
    plan.can_read_lumexa = cm().has_xml_func(QStringLiteral("get_lumexarsc"));
    if (ui_->cbx_lumexa->isChecked() && !root.config_file.isEmpty()) {
        QFile config(QDir(folder).filePath(root.config_file));
        // A file larger than the limit is not read, and neither is one that is missing (size 0,
        // open fails). plan.lumexa then stays empty.
        if (config.size() <= LumexaChange::MAX_CONFIG_BYTES && config.open(QIODevice::ReadOnly))
            plan.lumexa = config.readAll();
    }
    return UploadConfirm::ask(this, plan);
}

bool OrvoProgram::send_despite_skipped(const QStringList &skipped)
{
    // Every name in the log; in the box a readable few, each cut to a line.
    for (const QString &entry : skipped)
        qCWarning(lc).noquote() << "Archive entry skipped:" << entry;
    QStringList shown;
    // With 20 skipped entries, 15 are shown, then "... and 5 more".
    for (const QString &entry : skipped.mid(0, SHOWN_SKIPPED))
        shown << (entry.size() <= SHOWN_NAME_CHARS ? entry
                                                   : entry.left(SHOWN_NAME_CHARS / 2 - 1) + QChar(0x2026) +
                                                         entry.right(SHOWN_NAME_CHARS / 2));
    if (skipped.size() > SHOWN_SKIPPED)
        shown << tr("... and %1 more (the full list is in the log)").arg(skipped.size() - SHOWN_SKIPPED);
    return MessageBoxes::question(this, tr("Question"),
                                  tr("These entries of the archive were not unpacked and are not sent:\n%1\n\n"
                                     "Upload the other files?").arg(shown.join(QLatin1Char('\n'))));
}

void OrvoProgram::on_btn_lumexa_upload_clicked()
{
    if (!cm().connected())
        return;
    const OrvoSettings record = cm().settings();
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Open;
    request.title = tr("Upload Lumexa file");
    request.purpose = QStringLiteral("lumexa");
    request.start_path = with_name(record.last_lumexa_file, record.name, QStringLiteral("rsc"));
    request.filter = tr("Lumexa file (*.rsc);;All files (*.*)");
    request.suffix = QStringLiteral("rsc");
    const QString path = FileDialogs::ask(this, request);
    if (!path.isEmpty())
        upload_lumexa(path);
}

void OrvoProgram::upload_lumexa(const QString &path, bool remember)
{
    QByteArray data;
    try {
        // A file that cannot be read is reported from the exception's message, and nothing is
        // sent.
        data = SendFile::read(path);
    } catch (const SendFile::Error &e) {
        qCCritical(lc).noquote() << e.message();
        MessageBoxes::critical(this, tr("Error"), e.message());
        return;
    }
    const auto answer = MessageBoxes::ask(this, tr("Reset Kavrin driver"),
                                          tr("Reset Kavrin driver after successfully uploading the new Lumexa "
                                             "configuration?\nThe process image will be interrupted for a short time."),
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Cancel, or closing the box, gives neither Yes nor No and ends here without sending.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    const bool reset = answer == QMessageBox::Yes;
    // The reset choice goes along with the data; the returned integer code reports the outcome.
    const QVariant code = cm().call_remote_function(QStringLiteral("set_lumexarsc"), {data, reset});
    if (!is_int(code)) {
        MessageBoxes::critical(this, tr("Error"), tr("Network error while sending data to Orvo.\nTry again."));
        return;
    }
    switch (code.toInt()) {
    case 0:
        // The path is stored only on full success, and only for files chosen by the user.
        if (remember)
            cm().update_settings([&](OrvoSettings &r) { r.last_lumexa_file = path; });
        MessageBoxes::information(this, tr("Success"),
                                  reset ? tr("The transfer of the Lumexa configuration and the reset of Kavrin have been "
                                             "successfully executed.")
                                        : tr("The Lumexa configuration was successfully transferred."));
        return;
    case -1:
        MessageBoxes::critical(this, tr("Error"), tr("Cannot process the transferred file."));
        return;
    case -2:
        MessageBoxes::critical(this, tr("Error"), tr("Cannot find main elements in Lumexa file."));
        return;
    case -4:
        MessageBoxes::critical(this, tr("Error"),
                               tr("Cannot find contained devices on Orvo.\nThe configuration may be from a newer Lumexa version."));
        return;
    case -5:
        MessageBoxes::critical(this, tr("Error"), tr("Cannot load KVD catalog on Orvo."));
        return;
    default:
        break;
    }
    // Negative codes not listed above mean the write failed. Positive codes mean the configuration
    // was saved but the reset failed.
    if (code.toInt() < 0)
        MessageBoxes::critical(this, tr("Error"), tr("Cannot write Lumexa configuration on Orvo."));
    else
        MessageBoxes::warning(this, tr("Warning"),
                              tr("The Lumexa configuration has been saved successfully.\nAn error occurred on Kavrin reset."));
}

void OrvoProgram::on_btn_lumexa_download_clicked()
{
    const OrvoSettings record = cm().settings();
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = tr("Save Lumexa file");
    request.purpose = QStringLiteral("lumexa");
    // Opens in the folder used last time, with the connection's name as the file name. Only the
    // folder is remembered (see `remember` below).
    request.start_path = QDir(record.last_dir_lumexa).filePath(record.name + QStringLiteral(".rsc"));
    request.filter = tr("Lumexa file (*.rsc);;All files (*.*)");
    request.suffix = QStringLiteral("rsc");
    Download what;
    what.method = QStringLiteral("get_lumexarsc");
    what.remember = [](OrvoSettings &r, const QString &path) { r.last_dir_lumexa = QFileInfo(path).absolutePath(); };
    what.not_loaded = tr("Cannot load Lumexa file from Orvo.");
    what.saved = tr("Lumexa configuration saved to:\n%1.");
    what.not_saved = tr("Cannot save the Lumexa configuration to:\n%1\n%2");
    download(request, what);
}

void OrvoProgram::on_btn_procimg_download_clicked()
{
    const OrvoSettings record = cm().settings();
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = tr("Save Kavrin file");
    request.purpose = QStringLiteral("process_image");
    // Like the Lumexa download, this has its own remembered folder and the same name-based file
    // name.
    request.start_path = QDir(record.last_dir_kavrin).filePath(record.name + QStringLiteral(".img"));
    request.filter = tr("Process image file (*.img);;All files (*.*)");
    request.suffix = QStringLiteral("img");
    Download what;
    what.method = QStringLiteral("get_procimg");
    what.remember = [](OrvoSettings &r, const QString &path) { r.last_dir_kavrin = QFileInfo(path).absolutePath(); };
    what.not_loaded = tr("Cannot load process image from Orvo.");
    what.saved = tr("Process image saved to:\n%1.");
    what.not_saved = tr("Cannot save the process image to:\n%1\n%2");
    download(request, what);
}
