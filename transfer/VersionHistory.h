// The programs that uploads replaced, kept per connection on this computer: each version a
// folder named by its time, with the archive the controller sent and what it was.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

class VersionHistory final {
public:
    struct Limits {
        int max_versions = 20;
        qint64 max_bytes = qint64(500) * 1000 * 1000;
    };

    struct Meta {
        QDateTime time;  // when it was kept
        QString controller;
        QString user;
        QString start_program;
        QString note;
    };

    struct Version {
        QString folder;  // full path
        Meta meta;
        qint64 bytes = 0;
    };

    static constexpr char META_FILE[] = "version.json";
    static constexpr char ARCHIVE_FILE[] = "program.zip";
    static constexpr char LUMEXA_FILE[] = "config.rsc";

    // `root` is the connection's own history folder; it is made when the first version comes.
    explicit VersionHistory(const QString &root);

    // The history folder of a connection under the user's data location, the same for the
    // program and the command line.
    static QString folder_for(const QString &connection_key);

    // Keeps the archive file `archive` (and the Lumexa configuration, when not empty) as a new version. The
    // version appears whole or not at all: it is written beside the others under a hidden name
    // and renamed when complete. Then the oldest versions beyond `limits` go; the new one always
    // stays. Two programs keeping versions at once take turns on a lock file. Empty on success,
    // else why it failed, for the user.
    QString keep(const QString &archive, const QByteArray &lumexa, const Meta &meta, const Limits &limits);

    // Whether a version could be kept now: the folder is made and a file written and removed in
    // it. Empty when it can, else why not, for the user. A full disk may still refuse the
    // version itself.
    QString check_writable() const;

    // Newest first; folders that are no complete version are left out.
    QVector<Version> list() const;

    // Gives the version in `folder` (one of list()'s) another note; written whole or not at all.
    // Empty on success, else why it failed, for the user.
    QString set_note(const QString &folder, const QString &note);

    // The archive the controller sent, kept in a version's folder.
    static QString archive_of(const Version &version);

    const QString &root() const { return root_; }

private:
    void prune(const Limits &limits, const QString &keep_folder) const;

    QString root_;
};
