// Program identity, parsed command line, logging set-up and init-system notification.
#pragma once

#include "app/CommandLine.h"

#include <QString>

namespace proginit {

inline constexpr char programname[] = "pellicon";
inline constexpr char program_version[] = "0.12.0";

// The plain-text licence collection and its JSON companion, where the data files are (see
// DataFiles); empty when they are not there. Need the application object.
QString open_source_licenses();
QString open_source_licenses_json();

// The options record, filled once by set_pargs at start.
const ParsedArgs &pargs();
void set_pargs(const ParsedArgs &args);

// A log file name without a directory part is placed in `cwd`; anything else is used unchanged.
QString resolve_logfile(const QString &logfile, const QString &cwd);

// Opens the notification socket when NOTIFY_SOCKET is set. Throws when that fails.
void init_notification();
// Sets up logging from pargs(). Throws when the log file cannot be opened.
void reconfigure_logger();
// Tells the init system that the program (re)loads and clears the started-up flag.
void reload_conf();
// Tells the init system that the start is complete; later calls do nothing.
void startup_complete();

}  // namespace proginit
