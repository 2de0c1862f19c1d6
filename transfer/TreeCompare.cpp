#include "transfer/TreeCompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <memory>

namespace TreeCompare {
namespace {

// Large enough that a read costs little beside the copy, small enough for two on the stack of
// no thread: they live on the heap.
constexpr qint64 BLOCK = 256 * 1024;
constexpr qint64 TEXT_PROBE = 8 * 1024;
// Candidates of the same size looked at for one added file: a folder of many equal-sized
// files must not turn the search for renames quadratic.
constexpr int RENAME_CANDIDATES = 8;

QString tr(const char *text) { return QCoreApplication::translate("TreeCompare", text); }

QString path_of(const Tree &tree, const QString &name) { return tree.root + QLatin1Char('/') + name; }

// Reads until `size` bytes are in or the file ends; the count read, -1 on an error.
qint64 read_full(QFile &file, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(data + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace

Tree Tree::of_folder(const QString &root)
{
    // The same walk as the upload's (regular files, links left out), with names cut from the
    // path rather than worked out by QDir::relativeFilePath, which costs more than the compare.
    Tree tree{root, {}};
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const int cut = it.path().size() + (it.path().endsWith(QLatin1Char('/')) ? 0 : 1);
    while (it.hasNext())
        tree.files.append(it.next().mid(cut));
    return tree;
}

int Result::count(Change change) const
{
    return static_cast<int>(std::count_if(files.begin(), files.end(), [change](const FileChange &file) {
        return file.change == change;
    }));
}

bool Result::nothing_changes() const
{
    return std::all_of(files.begin(), files.end(), [](const FileChange &file) {
        return file.change == Change::Unchanged || file.change == Change::Kept;
    });
}

Same same_content(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !fb.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Same::Unreadable;
    if (fa.size() != fb.size())
        return Same::No;
    // One pair of buffers per thread for all files: fresh large blocks each time would cost
    // their page faults on every file.
    thread_local const std::unique_ptr<char[]> ba(new char[BLOCK]);
    thread_local const std::unique_ptr<char[]> bb(new char[BLOCK]);
    while (true) {
        const qint64 na = read_full(fa, ba.get(), BLOCK);
        const qint64 nb = read_full(fb, bb.get(), BLOCK);
        if (na < 0 || nb < 0)
            return Same::Unreadable;
        if (na != nb || std::memcmp(ba.get(), bb.get(), static_cast<size_t>(na)) != 0)
            return Same::No;
        if (na < BLOCK)
            return Same::Yes;
    }
}

bool looks_binary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(TEXT_PROBE);
    if (head.contains('\0'))
        return true;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(head.constData(), head.size(), &state);
    // A character cut off by the end of the probe is no fault of the file.
    return state.invalidChars > 0;
}

Result compare(const Tree &before, const Tree &after, const Options &options, const std::function<bool()> &cancelled)
{
    Result result;
    QHash<QString, qint64> old_sizes;
    old_sizes.reserve(before.files.size());
    for (const QString &name : before.files)
        old_sizes.insert(name, QFileInfo(path_of(before, name)).size());

    const auto stop = [&] { return cancelled && cancelled(); };
    const auto unreadable = [&](const QString &name) {
        result.error = tr("Cannot read the file '%1' to compare it.").arg(name);
        return result;
    };

    QVector<int> added;  // indexes into result.files
    for (const QString &name : after.files) {
        if (stop()) {
            result.cancelled = true;
            return result;
        }
        const QString new_path = path_of(after, name);
        const QFileInfo info(new_path);
        if (!info.exists())
            return unreadable(name);
        FileChange file{name, Change::Added, {}, -1, info.size()};
        const auto old = old_sizes.constFind(name);
        if (old != old_sizes.constEnd()) {
            file.old_size = old.value();
            if (file.old_size != file.new_size) {
                file.change = Change::Changed;
            } else {
                switch (same_content(path_of(before, name), new_path)) {
                case Same::Yes: file.change = Change::Unchanged; break;
                case Same::No: file.change = Change::Changed; break;
                case Same::Unreadable: return unreadable(name);
                }
            }
            old_sizes.erase(old);
        } else {
            added.append(result.files.size());
        }
        result.files.append(file);
    }

    // What the controller has beside the upload; with the folder emptied first, a file of the
    // same bytes under a new name is shown as moved rather than as one gone and one new.
    QMultiHash<qint64, QString> gone_by_size;
    for (auto it = old_sizes.constBegin(); it != old_sizes.constEnd(); ++it)
        gone_by_size.insert(it.value(), it.key());
    if (options.remove_others) {
        for (int index : added) {
            if (stop()) {
                result.cancelled = true;
                return result;
            }
            FileChange &file = result.files[index];
            QStringList candidates = gone_by_size.values(file.new_size);
            std::sort(candidates.begin(), candidates.end());
            int looked = 0;
            for (const QString &old_name : candidates) {
                if (++looked > RENAME_CANDIDATES)
                    break;
                if (same_content(path_of(before, old_name), path_of(after, file.name)) == Same::Yes) {
                    file.change = Change::Renamed;
                    file.old_name = old_name;
                    file.old_size = file.new_size;
                    gone_by_size.remove(file.new_size, old_name);
                    break;
                }
            }
        }
    }
    for (auto it = gone_by_size.constBegin(); it != gone_by_size.constEnd(); ++it)
        result.files.append({it.value(), options.remove_others ? Change::Removed : Change::Kept, {}, it.key(), -1});

    std::sort(result.files.begin(), result.files.end(),
              [](const FileChange &a, const FileChange &b) { return a.name < b.name; });
    result.ok = true;
    return result;
}

}  // namespace TreeCompare
