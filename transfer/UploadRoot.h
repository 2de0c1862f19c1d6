// Which folder of an unpacked archive is uploaded, and which file is its Lumexa configuration.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TopEntry {
    QString name;
    bool is_dir = false;
};

struct UploadRoot {
    // Name of the folder below the unpacked tree whose content is uploaded; empty: the whole tree.
    QString folder;
    // Name of the Lumexa configuration beside that folder; empty: none.
    QString config_file;

    bool operator==(const UploadRoot &) const = default;
};

// One top folder: its content is the program (the folder's own name is not part of the upload
// names). A top folder beside one file whose name contains ".rsc": that file is the
// configuration. Anything else: everything is the program.
UploadRoot choose_upload_root(const QList<TopEntry> &top);

// The files below `dir`, recursively, in the order of the walk, as paths relative to `dir`
// with "/" between components. Links and other special entries are left out.
QStringList list_files(const QString &dir);

// The entries directly inside `dir`.
QList<TopEntry> top_entries(const QString &dir);
