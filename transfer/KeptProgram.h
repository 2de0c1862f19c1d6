// The controller's program kept in its connection's history before an upload replaces it,
// without widgets, for the batch uploads of the overview and of the command line.
#pragma once

#include "connection/OrvoSettings.h"
#include "transfer/UploadPreview.h"

namespace KeptProgram {

// The start program the service is set to run ("plcprogram" of "get_config"); empty when unknown.
QString start_program(const UploadPreview::Call &call);

// Keeps the program downloaded into `folder` (DownloadedProgram's layout), with the Lumexa
// configuration when not empty, as a new version of the record's history, within the bounds the
// user set. Empty on success, else why, for people.
QString keep(const OrvoSettings &record, const QString &folder, const QString &start_program, const QString &note,
             const QByteArray &lumexa = {});

// Downloads the program into the existing, empty `folder`, unpacks it under the archive rules (a
// damaged or hostile download is no version) and keeps it. Empty on success, else why there
// is no safety net.
QString download_and_keep(const UploadPreview::Call &call, const OrvoSettings &record, const QString &folder,
                          const QString &note);

}  // namespace KeptProgram
