// The walk over the local development folder that fills the file manager's left tree.
#pragma once

#include <QString>
#include <QVector>

struct ScanEntry {
    QString name;
    QString path;  // full path
    bool is_dir = false;
    int parent = -1;  // index of the folder entry it lies in; -1 at the top
};

struct LocalScan {
    // More files than this stop the walk; one more than the limit is still listed.
    static constexpr int FILE_LIMIT = 10000;

    bool exists = false;
    int file_count = 0;
    // Folders before their content, entries in the order the file system lists them.
    QVector<ScanEntry> entries;

    bool over_limit() const { return file_count > FILE_LIMIT; }

    // Walks `root` recursively without following symbolic links; only folders and regular files
    // are listed.
    static LocalScan scan(const QString &root);
};
