#include "transfer/LocalTarget.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace LocalTarget {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

QString system_error(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Result failed(int error)
{
    Result result;
    result.problem = Problem::Failed;
    result.error = system_error(error);
    return result;
}

Result blocked(Problem problem, const QString &path)
{
    Result result;
    result.problem = problem;
    result.path = path;
    return result;
}

// What stands at `name` in the folder `dir`, as a Result for a path that cannot go on there.
Result classify(int dir, const QByteArray &name, const QString &path, Problem otherwise)
{
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    return blocked(S_ISLNK(st.st_mode) ? Problem::Link : otherwise, path);
}

struct Walk {
    Result result;
    Fd folder;        // the folder that holds the target; invalid when it does not exist yet
    QByteArray name;  // the target's own name in it
};

// Opens the folders of `relative` below `root` one by one without following links; `create`
// makes the missing ones.
Walk walk(const QString &root, const QString &relative, bool create)
{
    Walk w;
    QStringList parts;
    for (const QString &part : QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            w.result = blocked(Problem::NotFolder, root + QLatin1Char('/') + relative);
            return w;
        }
        parts << part;
    }
    if (parts.isEmpty()) {
        w.result = blocked(Problem::NotFile, root);
        return w;
    }
    // The chosen folder itself may be a link: the user picked it.
    Fd dir(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        w.result = failed(errno);
        return w;
    }
    QString path = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        path += QLatin1Char('/') + parts[i];
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd next(::openat(dir.get(), name.constData(), flags));
        if (!next.valid() && errno == ENOENT) {
            if (!create)
                return w;  // nothing below exists yet
            if (::mkdirat(dir.get(), name.constData(), 0777) != 0 && errno != EEXIST) {
                w.result = failed(errno);
                return w;
            }
            next = Fd(::openat(dir.get(), name.constData(), flags));
        }
        if (!next.valid()) {
            w.result = errno == ELOOP || errno == ENOTDIR ? classify(dir.get(), name, path, Problem::NotFolder)
                                                           : failed(errno);
            return w;
        }
        dir = std::move(next);
    }
    w.folder = std::move(dir);
    w.name = QFile::encodeName(parts.last());
    path += QLatin1Char('/') + parts.last();
    // The target itself: missing, a plain file to replace, or something never to write over.
    struct stat st {};
    if (::fstatat(w.folder.get(), w.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            w.result = failed(errno);
    } else if (S_ISLNK(st.st_mode)) {
        w.result = blocked(Problem::Link, path);
    } else if (!S_ISREG(st.st_mode)) {
        w.result = blocked(Problem::NotFile, path);
    } else {
        w.result.exists = true;
    }
    return w;
}

bool write_all(int fd, const QByteArray &content)
{
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

Result inspect(const QString &root, const QString &relative)
{
    return walk(root, relative, false).result;
}

Result write(const QString &root, const QString &relative, const QByteArray &content)
{
    Walk w = walk(root, relative, true);
    if (!w.result.ok())
        return w.result;
    const int dir = w.folder.get();
    // Written beside the target under a fresh name, then renamed over it: the rename replaces the
    // directory entry and never follows what stood there.
    QByteArray temp;
    Fd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temp = '.' + w.name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        file = Fd(::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.valid() && errno != EEXIST)
            return failed(errno);
    }
    if (!file.valid())
        return failed(EEXIST);
    struct stat old {};
    if (w.result.exists && ::fstatat(dir, w.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(file.get(), old.st_mode & 07777);
    if (!write_all(file.get(), content) || ::fsync(file.get()) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.constData(), 0);
        return failed(error);
    }
    file.reset();
    if (::renameat(dir, temp.constData(), dir, w.name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.constData(), 0);
        // A folder put there meanwhile.
        return error == EISDIR ? blocked(Problem::NotFile, root + QLatin1Char('/') + relative) : failed(error);
    }
    return w.result;
}

}  // namespace LocalTarget
