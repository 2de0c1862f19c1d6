// A line diff of two versions of a text file, in the unified form engineers read in every
// review tool: hunks of removed ("-") and added ("+") lines among a few unchanged ones.
#pragma once

#include <QByteArray>
#include <QString>

namespace TextDiff {

// Beyond this many differing lines the shortest edit is no longer searched for: the differing
// middle is shown as removed whole and added whole, which is still correct, only longer.
constexpr int MAX_EDIT_DISTANCE = 2000;

// Hunks without file header; empty when both texts are the same. `context` unchanged lines
// stand around each change. Lines are compared as bytes; a missing line feed at the end is
// marked as such.
QString unified(const QByteArray &before, const QByteArray &after, int context = 3);

}  // namespace TextDiff
