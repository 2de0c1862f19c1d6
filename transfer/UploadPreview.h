// The step before a program upload, without widgets: the controller's current program is
// downloaded, kept in a folder and unpacked there, and compared with what the upload sends:
// files, the start program, and the wiring of the Lumexa configuration.
#pragma once

#include "transfer/ArchiveExtract.h"
#include "transfer/LumexaChange.h"
#include "transfer/TreeCompare.h"

#include <QVariant>

class ServerProxy;

#include <functional>
#include <optional>

namespace UploadPreview {

// A service call: the answer, or an invalid QVariant when there was none.
using Call = std::function<QVariant(const QString &method, const QVariantList &args)>;

// A call through the proxy that answers nothing for a fault of the service and notes the
// fault's text in `fault` (which must outlive the call); transport errors pass on.
Call noting_faults(ServerProxy &proxy, QString &fault);

struct Plan {
    TreeCompare::Tree upload;  // the files to send, named as they will be on the controller
    bool remove_others = false;  // the folder is emptied first
    QString start_program;       // the configuration's "plcprogram"
    // The Lumexa configuration that goes with the upload; none: it stays as it is.
    std::optional<QByteArray> lumexa;
    // The service's method list answers get_lumexarsc.
    bool can_read_lumexa = true;
    // The access level lets us download (2 and more).
    bool may_download = true;
};

// Where the start program stands after the upload.
enum class StartProgram {
    None,       // no start program is set
    Unchanged,  // its file stays as it is
    Replaced,   // its file gets new content
    Added,      // its file comes with the upload
    Missing,    // no file of that name will be on the controller
};

struct Preview {
    // The controller's program could be downloaded and unpacked: the comparison holds, and the
    // folder holds the version kept. When false, `problem` says why and there is no safety net.
    bool downloaded = false;
    bool cancelled = false;
    QString problem;
    QStringList skipped;  // entries of the download left out while unpacking
    TreeCompare::Result files;
    QString start_program;
    StartProgram start_before = StartProgram::None;  // None, Unchanged (it exists) or Missing
    StartProgram start_after = StartProgram::None;
    // The wiring's change; empty when no configuration goes with the upload or nothing moves.
    QVector<LumexaChange::Item> lumexa;
    QString lumexa_problem;  // a configuration that could not be read or compared
    QByteArray old_lumexa;   // as the controller sent it; empty when not asked or not sent

    bool nothing_changes() const { return downloaded && files.nothing_changes() && lumexa.isEmpty(); }
};

// Runs the whole step; `folder` is an existing, empty folder that takes the download (see
// DownloadedProgram). Runs on any thread; `progress` may stop it.
Preview prepare(const Call &call, const Plan &plan, const QString &folder, const ArchiveExtract::Limits &limits = {},
                const ArchiveExtract::Progress &progress = {});

QString start_program_text(StartProgram state);

}  // namespace UploadPreview
