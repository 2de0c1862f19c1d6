// The result of a batch as CSV (RFC 4180, comma-separated, CRLF), for a spreadsheet.
#pragma once

#include "fleet/FleetBatch.h"

#include <QByteArray>
#include <QVector>

namespace BatchCsv {

// A header line, then one line per controller: name, folder, state (waiting, running, done,
// failed) and the reason of a failure. Texts from controllers that a spreadsheet would run as a
// formula (starting with =, +, -, @, tab or carriage return) are written with a leading "'".
QByteArray write(const QVector<BatchResult> &results);

QString state_key(BatchResult::State state);

}  // namespace BatchCsv
