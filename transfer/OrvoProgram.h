// The program dialog: the PLC start program with its arguments, working-directory permission
// and watchdog, and the transfers of whole programs, the Lumexa configuration and the process
// image between this computer and the controller.
#pragma once

#include "connection/OrvoSettings.h"
#include "connection/ServiceConfig.h"
#include "transfer/UploadRoot.h"
#include "transfer/VersionHistory.h"
#include "widgets/FileDialogs.h"

#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QCloseEvent;

namespace Ui {
class diag_program;
}

class OrvoProgram final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(OrvoProgram)

public:
    explicit OrvoProgram(QWidget *parent = nullptr);
    ~OrvoProgram() override;

    // Loads the configuration and the file list; rejected at once without a connection or
    // without them.
    int exec() override;
    void accept() override;
    void reject() override;

    // The widgets differ from the configuration as read.
    bool changed() const;
    // Unpacks a local archive of the shown format and sends its files (the Upload button).
    void upload_archive(const QString &path);
    // Sends the files of a local folder, with the same root rule as an archive's content.
    void upload_folder(const QString &folder);
    // Sends a Lumexa configuration after the reset question; `remember` keeps its path as the
    // next start of the file dialog (not for a file of an unpacked archive, which is gone then).
    void upload_lumexa(const QString &path, bool remember = true);
    // Uploads a kept version in place of the controller's program: the folder is emptied first,
    // after the same confirmation as any upload.
    void restore_version(const VersionHistory::Version &version);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_cbb_format_currentIndexChanged(int index);
    void on_btn_program_download_clicked();
    void on_btn_program_upload_clicked();
    void on_btn_program_upload_folder_clicked();
    void on_btn_lumexa_download_clicked();
    void on_btn_lumexa_upload_clicked();
    void on_btn_procimg_download_clicked();
    void on_btn_versions_clicked();

private:
    bool zip_format() const;
    void apply_access_level();
    // Full fill on opening and rejection; file list only after an upload.
    void fill(bool file_list_only);
    ServiceConfig edited_config() const;
    // Shows the archive's entries that were left out; true when the user still wants the rest sent.
    bool send_despite_skipped(const QStringList &skipped);
    // Where the files of an upload come from.
    enum class Source { Archive, Folder, Version };
    // Shows what sending `files` (relative to `folder`) changes on the controller; true to go on.
    bool confirm_upload(const QString &folder, const QStringList &files, const UploadRoot &root, bool clear);
    // After an upload: warns when the chosen start program is neither among the files sent nor on Orvo.
    void warn_if_start_program_missing(bool sent);
    // Sends the files below `dir` (an unpacked archive or the user's folder) by the root rule.
    void send_program_tree(const QString &dir, bool is_folder);
    // Sends `files` (relative to `dir`) below `root`, emptying the folder on Orvo first with
    // `clear`; true when everything arrived.
    bool send_program(const QString &dir, const QStringList &files, const UploadRoot &root, Source source, bool clear);
    // One download from the service into a file the user chooses.
    struct Download {
        QString method;
        QVariantList arguments;
        std::function<void(OrvoSettings &, const QString &)> remember; // the chosen path, for next time
        QString not_loaded;                                            // the service sent no bytes
        QString saved;                                                 // %1: the file
        QString not_saved;                                             // %1: the file, %2: why
    };
    void download(const FileDialogs::Request &request, const Download &what);

    std::unique_ptr<Ui::diag_program> ui_;
    ServiceConfig dc_;
    QStringList file_list_;
};
