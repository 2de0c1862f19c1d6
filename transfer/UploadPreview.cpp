/*
 * Builds, without widgets, the Preview shown before a program upload. prepare runs its steps in
 * order and stops at the first that fails: download the controller's program as a zip, unpack it
 * into the given folder, and compare it with the upload's tree. Only then does it mark the preview
 * as downloaded and work out the start program's state and the Lumexa wiring change. Every service
 * call goes through a Call, so the caller decides how faults become answers; noting_faults is one
 * such wrapper for a ServerProxy.
 */
#include "transfer/UploadPreview.h"

#include "transfer/DownloadedProgram.h"
#include "transfer/TransferCalls.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"

#include <QCoreApplication>

#include <algorithm>

namespace UploadPreview {

Call noting_faults(ServerProxy &proxy, QString &fault)
{
    // Both captures are references. The empty QVariant returned on a fault then fails the byte
    // checks in prepare, which report their own problem text.
    return [&proxy, &fault](const QString &method, const QVariantList &args) {
        try {
            return proxy.call(method, args);
        } catch (const XmlRpcFault &e) {
            fault = e.happened();
            return QVariant();
        }
    };
}
namespace {

QString tr(const char *text) { return QCoreApplication::translate("UploadPreview", text); }

// Linear search by name; for a rename this is the new name.
const TreeCompare::FileChange *find(const TreeCompare::Result &files, const QString &name)
{
    const auto it = std::find_if(files.files.begin(), files.files.end(),
                                 [&](const TreeCompare::FileChange &file) { return file.name == name; });
    return it == files.files.end() ? nullptr : &*it;
}

void place_start_program(Preview &preview, const Plan &plan)
{
    preview.start_program = plan.start_program;
    // With no start program set, both states stay None.
    if (plan.start_program.isEmpty())
        return;
    const TreeCompare::FileChange *file = find(preview.files, plan.start_program);
    // A renamed entry carries the size of another name's file, so the start program's own name was
    // absent. For example, renaming a.py to main.py gives before Missing and after Added.
    const bool was_there = file && file->old_size >= 0 && file->change != TreeCompare::Change::Renamed;
    preview.start_before = was_there ? StartProgram::Unchanged : StartProgram::Missing;
    // A name in neither tree is missing before and after.
    if (!file) {
        preview.start_after = StartProgram::Missing;
        return;
    }
    switch (file->change) {
    case TreeCompare::Change::Added:
    case TreeCompare::Change::Renamed: preview.start_after = StartProgram::Added; break;
    case TreeCompare::Change::Changed: preview.start_after = StartProgram::Replaced; break;
    case TreeCompare::Change::Removed: preview.start_after = StartProgram::Missing; break;
    case TreeCompare::Change::Kept:
    case TreeCompare::Change::Unchanged: preview.start_after = StartProgram::Unchanged; break;
    }
}

void compare_lumexa(Preview &preview, const Call &call, const Plan &plan)
{
    if (!plan.lumexa)
        return;
    if (!plan.can_read_lumexa) {
        preview.lumexa_problem = tr("The controller cannot send its Lumexa configuration.");
        return;
    }
    // Asked only when the plan carries a configuration and the controller is known to offer the
    // method.
    const QVariant answer = call(QStringLiteral("get_lumexarsc"), {});
    if (!TransferCalls::is_bytes(answer)) {
        preview.lumexa_problem = tr("Cannot load the Lumexa configuration from Orvo.");
        return;
    }
    // The raw bytes are stored even when reading fails below, so the old configuration can still
    // go to keep_version.
    preview.old_lumexa = answer.toByteArray();
    const LumexaChange::Config before = LumexaChange::read(preview.old_lumexa);
    const LumexaChange::Config after = LumexaChange::read(*plan.lumexa);
    // The controller's side is checked first, so when both fail only its error is shown.
    if (!before.ok) {
        preview.lumexa_problem = tr("Lumexa configuration on Orvo: %1").arg(before.error);
    } else if (!after.ok) {
        preview.lumexa_problem = tr("Lumexa configuration to upload: %1").arg(after.error);
    } else {
        preview.lumexa = LumexaChange::compare(before, after);
    }
}

}  // namespace

QString start_program_text(StartProgram state)
{
    switch (state) {
    case StartProgram::None: return tr("none set");
    case StartProgram::Unchanged: return tr("unchanged");
    case StartProgram::Replaced: return tr("replaced by the upload");
    case StartProgram::Added: return tr("comes with the upload");
    case StartProgram::Missing: return tr("no such file on Orvo");
    }
    // Reached only for a value outside the enum.
    return {};
}

Preview prepare(const Call &call, const Plan &plan, const QString &folder, const ArchiveExtract::Limits &limits,
                const ArchiveExtract::Progress &progress)
{
    Preview preview;
    // Set before any check, so the dialog can name the start program even without a download.
    preview.start_program = plan.start_program;
    if (!plan.may_download) {
        preview.problem = tr("Your access level does not allow downloading the program from Orvo.");
        return preview;
    }
    const QVariant answer = call(QStringLiteral("plcdownload"), {QStringLiteral("zip"), false});
    // The call itself cannot be interrupted. A cancel is noticed once it returns, and the answer
    // is dropped.
    if (progress.cancelled && progress.cancelled()) {
        preview.cancelled = true;
        return preview;
    }
    if (!TransferCalls::is_bytes(answer)) {
        preview.problem = tr("Cannot load PLC program from Orvo.");
        return preview;
    }
    const DownloadedProgram::Result unpacked = DownloadedProgram::unpack(answer.toByteArray(), folder, limits, progress);
    // Skipped entries are passed on even when unpacking fails.
    preview.skipped = unpacked.skipped;
    if (!unpacked.ok) {
        preview.cancelled = unpacked.cancelled;
        preview.problem = unpacked.error;
        return preview;
    }
    // remove_others becomes the Options, and the same cancel check stops the comparison.
    preview.files = TreeCompare::compare(unpacked.tree, plan.upload, {plan.remove_others}, progress.cancelled);
    if (!preview.files.ok) {
        preview.cancelled = preview.files.cancelled;
        preview.problem = preview.files.error;
        return preview;
    }
    // Set only once the comparison holds. Lumexa problems below go to lumexa_problem and leave the
    // safety net in place.
    preview.downloaded = true;
    place_start_program(preview, plan);
    compare_lumexa(preview, call, plan);
    return preview;
}

}  // namespace UploadPreview
