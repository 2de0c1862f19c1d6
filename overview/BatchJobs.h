// The overview's batch jobs of several calls per controller, without widgets: uploading one
// program archive (the program dialog's rules), downloading each controller's program into a
// folder of its own, and fetching both logs into the same folder.
#pragma once

#include "fleet/FleetJobs.h"

#include <QString>

namespace BatchJobs {

// The folder of one controller below `target`: the connection's folder, then its name, each
// made a safe file name (no separators, no leading dots).
QString controller_folder(const QString &target, const OrvoSettings &record);

// Unpacks `archive` once, when the first controller's turn comes, and sends the program to
// each; an archive that is refused, or whose entries were partly left out, fails every
// controller with the reason and sends nothing. With `remove_all` the program files on the
// controller are removed first.
FleetJobs::Job upload(const QString &archive, bool remove_all);

// The program as a ZIP archive from the controller, unpacked into "program" in the controller's
// folder below `target`; a folder of that name already there is left alone and the controller fails.
FleetJobs::Job download(const QString &target);

// Both logs into "program.log" and "service.log" in the controller's folder below `target`, as
// the service holds them.
FleetJobs::Job fetch_logs(const QString &target);

}  // namespace BatchJobs
