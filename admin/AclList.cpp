/*
 * Parses, stores and writes back the entries of an access control list, and answers which level
 * the list gives an address. Entries are kept in row order in entries_, and row_of_pattern_ maps
 * each pattern to its row: add keeps both in step, and remove rebuilds the map through reindex.
 * Validity is judged against the level range fixed at construction. Matching compares four
 * point-separated octets, and a "*" becomes a run of digits in a regular expression.
 */
#include "admin/AclList.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// One to three ASCII digits or "*".
bool is_octet(QStringView octet)
{
    // An empty part ("1..2.3") and a part of four or more characters ("1234") are rejected; digits
    // and stars may mix, so "1*" passes.
    if (octet.isEmpty() || octet.size() > 3)
        return false;
    return std::all_of(octet.begin(), octet.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*');
    });
}

bool is_pattern(QStringView pattern)
{
    int octets = 0;
    // Counting stops the walk at a fifth part, so "1.2.3.4.5" fails there; a trailing point gives
    // an empty last part, which is_octet rejects.
    for (QStringView octet : pattern.split(QLatin1Char('.'))) {
        if (!is_octet(octet) || ++octets > 4)
            return false;
    }
    // Fewer than four parts, as in "1.2.3", leave the count at 3 and fail.
    return octets == 4;
}

// One octet of a pattern against one octet of an address; "*" matches any run of digits.
bool octet_matches(QStringView pattern, QStringView octet)
{
    if (!pattern.contains(QLatin1Char('*'))) {
        bool ok_pattern = false;
        bool ok_octet = false;
        // Octets are compared as numbers, so "010" matches "10"; both must parse, so an empty
        // address octet never matches a pattern "0", although toInt gives 0 for both.
        return pattern.toInt(&ok_pattern) == octet.toInt(&ok_octet) && ok_pattern && ok_octet;
    }
    // The escaped star "\*" is turned into "[0-9]*", so "1*" becomes "1[0-9]*" and matches "1",
    // "12" and "199"; anchoring makes the whole octet match, and a lone "*" matches an empty octet
    // too.
    const QString expression = QRegularExpression::escape(pattern.toString()).replace(QStringLiteral("\\*"), QStringLiteral("[0-9]*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(octet).hasMatch();
}

}  // namespace

AclList::AclList(int lowest, int highest) : lowest_(lowest), highest_(highest) {}

AclList AclList::for_levels(const QMap<int, QString> &level_texts)
{
    if (level_texts.isEmpty())
        return AclList(0, 0);
    // QMap keys are sorted, so the first key is the lowest level and the last key the highest.
    return AclList(level_texts.firstKey(), level_texts.lastKey());
}

bool AclList::is_valid(const QString &entry) const
{
    // The whole entry must match: a level "45" on a server with levels 0 to 4 is no level 4.
    const qsizetype comma = entry.indexOf(QLatin1Char(','));
    if (comma < 0 || entry.size() != comma + 2)
        return false;
    const QChar level = entry.at(comma + 1);
    if (level < QLatin1Char('0') || level > QLatin1Char('9'))
        return false;
    const int number = level.digitValue();
    // Only the text before the comma is checked as a pattern.
    return number >= lowest_ && number <= highest_ && is_pattern(QStringView(entry).left(comma));
}

AclEntry AclList::split(const QString &entry) const
{
    AclEntry result;
    const QStringList parts = entry.split(QLatin1Char(','));
    // With no comma or with several, the whole entry is the pattern, the level stays -1 and the
    // entry is invalid.
    if (parts.size() != 2) {
        result.pattern = entry;
        return result;
    }
    result.pattern = parts.at(0);
    bool ok = false;
    const int level = parts.at(1).toInt(&ok);
    // A level the list cannot carry back as written ("+1", " 1", "01") is no level.
    if (ok && QString::number(level) == parts.at(1))
        result.level = level;
    // The level is checked a second time in is_valid, together with the server's range and the
    // pattern's form.
    result.valid = result.level >= 0 && is_valid(entry);
    return result;
}

void AclList::add_text(const QString &acl)
{
    // Skipping empty parts makes a double blank harmless.
    for (const QString &entry : acl.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        add(entry);
}

std::pair<int, bool> AclList::add(const QString &entry)
{
    if (entry.isEmpty())
        return {-1, false};
    AclEntry parsed = split(entry);
    const auto found = row_of_pattern_.constFind(parsed.pattern);
    if (found != row_of_pattern_.constEnd()) {
        // A repeated pattern keeps its old row and only takes the new level and validity.
        entries_[*found] = std::move(parsed);
        return {*found, false};
    }
    // The row is recorded before appending, so it equals the size before the append.
    row_of_pattern_.insert(parsed.pattern, static_cast<int>(entries_.size()));
    entries_.append(std::move(parsed));
    return {static_cast<int>(entries_.size()) - 1, true};
}

void AclList::remove(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Sorted, duplicate-free rows are removed from the highest down, so each removal leaves the
    // lower indices in place; rows out of range are skipped.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it >= 0 && *it < entries_.size())
            entries_.removeAt(*it);
    }
    // Removal shifts later rows down, so the pattern map is rebuilt from scratch.
    reindex();
}

void AclList::clear()
{
    entries_.clear();
    row_of_pattern_.clear();
}

bool AclList::has_invalid() const
{
    return std::any_of(entries_.cbegin(), entries_.cend(), [](const AclEntry &e) { return !e.valid; });
}

QString AclList::text() const
{
    QStringList parts;
    for (const AclEntry &entry : entries_) {
        if (entry.valid)
            parts << entry.text();
    }
    return parts.join(QLatin1Char(' '));
}

void AclList::reindex()
{
    row_of_pattern_.clear();
    for (int row = 0; row < entries_.size(); ++row)
        row_of_pattern_.insert(entries_.at(row).pattern, row);
}

bool AclList::matches(const QString &pattern, const QString &address)
{
    const QList<QStringView> octets = QStringView(pattern).split(QLatin1Char('.'));
    const QList<QStringView> parts = QStringView(address).split(QLatin1Char('.'));
    if (octets.size() != 4 || parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!octet_matches(octets.at(i), parts.at(i)))
            return false;
    }
    return true;
}

int AclList::level_of(const QString &address) const
{
    // The first valid match in row order wins; invalid entries are passed over.
    for (const AclEntry &entry : entries_) {
        if (entry.valid && matches(entry.pattern, address))
            return entry.level;
    }
    return -1;
}

bool AclList::invalid_may_decide(const QString &address) const
{
    for (const AclEntry &entry : entries_) {
        const bool match = matches(entry.pattern, address);
        if (entry.valid && match)
            return false;
        // An invalid entry before the deciding one counts when its pattern matches or cannot be
        // read at all; one with a readable pattern that does not match is passed over.
        if (!entry.valid && (match || !is_pattern(entry.pattern)))
            return true;
    }
    return false;
}
