// An access control list of one of the service's servers, as the ACL text carries it: entries
// of an IP address pattern, a comma and a level, separated by single blanks, for example
// "127.0.0.1,4 10.0.0.*,0". Each pattern occurs once; a later entry with the same pattern
// replaces the earlier one's level in its place. Entries that are not valid for the server stay
// in the list (so the editor can show them) but never reach the ACL text.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

struct AclEntry {
    QString pattern;  // the text before the comma (the whole entry when it has no comma)
    int level = -1;   // -1 when the level is missing or no whole number
    bool valid = false;

    // The entry as the ACL text carries it.
    QString text() const { return pattern + QLatin1Char(',') + QString::number(level); }
};

class AclList final {
public:
    // Valid levels run from `lowest` to `highest`, both single digits.
    explicit AclList(int lowest = 0, int highest = 0);
    // The range of the levels of a server's level texts (0 and 0 for none).
    static AclList for_levels(const QMap<int, QString> &level_texts);

    // Whether an entry's text is a valid entry: four octets of one to three digits or "*"
    // joined by points, a comma, and one level of the server's range.
    bool is_valid(const QString &entry) const;
    // Splits an entry text; entries without exactly one comma or with a level that is no whole
    // number come back invalid.
    AclEntry split(const QString &entry) const;

    // Adds the entries of an ACL text (blank-separated; empty parts are skipped).
    void add_text(const QString &acl);
    // Adds one entry, or sets the level and validity of the row with the same pattern. Returns
    // the row and whether it is new; -1 for an empty entry.
    std::pair<int, bool> add(const QString &entry);
    // Removes rows (any order, duplicates allowed).
    void remove(QList<int> rows);
    void clear();

    const QList<AclEntry> &entries() const { return entries_; }
    int size() const { return entries_.size(); }
    bool has_invalid() const;

    // The valid entries joined by blanks, in row order.
    QString text() const;

    // Whether an IPv4 address in dotted form matches a pattern; a "*" stands for any digits.
    static bool matches(const QString &pattern, const QString &address);
    // The level the service gives an address: that of the first valid entry, in list order,
    // whose pattern matches it; -1 when none does.
    int level_of(const QString &address) const;
    // Whether an entry that is not valid comes before the entry that decides for the address
    // (or there is none) and may match it: its pattern matches, or cannot be read as one. The
    // service may read such an entry where this list cannot.
    bool invalid_may_decide(const QString &address) const;

    int lowest() const { return lowest_; }
    int highest() const { return highest_; }

private:
    void reindex();

    int lowest_;
    int highest_;
    QList<AclEntry> entries_;
    QHash<QString, int> row_of_pattern_;
};
