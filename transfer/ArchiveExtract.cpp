#include "transfer/ArchiveExtract.h"

#include "transfer/TransferNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTextCodec>

#include <archive.h>
#include <archive_entry.h>

#ifdef Q_OS_UNIX
#include <locale.h>
#endif

#include <algorithm>
#include <memory>

namespace ArchiveExtract {
namespace {

struct ReadCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive *a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadCloser>;
using Writer = std::unique_ptr<archive, WriteCloser>;

constexpr size_t BLOCK_SIZE = 64 * 1024;
// libarchive's ARCHIVE_ERRNO_MISC: a decoder's own error, such as a compressed stream that
// breaks off, rather than a format it does not know or a file it cannot open.
constexpr int DECODER_ERROR = -1;

QString tr(const char *text) { return QCoreApplication::translate("ArchiveExtract", text); }

// Names in archives are UTF-8 nearly always, and libarchive converts them to the character set
// of the locale: under "C" (a service, a bare shell) every name beyond ASCII would be lost.
// The reading thread therefore uses a UTF-8 character set for as long as it reads.
#ifdef Q_OS_UNIX
class Utf8Names {
public:
    Utf8Names()
    {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            utf8_ = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (utf8_)
                break;
        }
        if (utf8_)
            previous_ = uselocale(utf8_);
    }
    ~Utf8Names()
    {
        if (utf8_) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    locale_t utf8_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};
#else
struct Utf8Names {};  // Windows readers convert names through their own code pages
#endif

Reader new_reader(Format format)
{
    Reader reader(archive_read_new());
    if (format == Format::Zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        archive_read_support_filter_all(reader.get());
        archive_read_support_format_tar(reader.get());
    }
    return reader;
}

int open_file(archive *reader, const QString &path)
{
    return archive_read_open_filename(reader, QFile::encodeName(path).constData(), BLOCK_SIZE);
}

Reader open_reader(const QString &path, Format format)
{
    Reader reader = new_reader(format);
    if (open_file(reader.get(), path) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

// The entry's name as text; empty when it is no valid UTF-8 (such a name could not travel to
// the service anyway).
QString entry_name(archive_entry *entry, QString &shown)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const char *raw = utf8 ? utf8 : archive_entry_pathname(entry);
    if (!raw) {
        shown = tr("(unreadable name)");
        return {};
    }
    QTextCodec::ConverterState state;
    const QByteArray bytes(raw);
    const QString name = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    shown = name;
    return state.invalidChars > 0 ? QString() : name;
}

// An entry that names the archive's own folder ("./", as `tar -C dir .` writes it): nothing
// to unpack and nothing to warn about.
bool is_own_folder(archive_entry *entry, const QString &name)
{
    if (archive_entry_filetype(entry) != AE_IFDIR || name.isEmpty())
        return false;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String("."))
            return false;
    }
    return true;
}

// Why an entry is not written, or empty when it may be.
QString refusal(archive_entry *entry, const QString &name)
{
    if (name.isEmpty())
        return tr("name is no valid text");
    if (archive_entry_hardlink(entry))
        return tr("hard link");
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK)
        return tr("symbolic link");
    if (type != AE_IFREG && type != AE_IFDIR)
        return tr("special file");
    if (!TransferNames::is_safe_relative_name(name))
        return tr("name leads outside the archive's folder");
    return {};
}

QString damaged(archive *reader)
{
    return tr("The archive is damaged: %1").arg(QString::fromLocal8Bit(archive_error_string(reader)));
}

QString too_many_bytes(const Limits &limits)
{
    return tr("The archive unpacks to more than %1 MiB.").arg(limits.max_total_bytes >> 20);
}

QString entry_too_large(const QString &name, qint64 size, const Limits &limits)
{
    return tr("The archive's entry '%1' is %2 large; a transfer takes files of at most %3.")
        .arg(name, SendFile::size_text(size), SendFile::size_text(limits.max_entry_bytes));
}

// Follows one pass over the archive: how far into the archive file it is, and whether to stop.
class Pass {
public:
    Pass(archive *reader, qint64 file_size, const Progress &progress, int from, int to)
        : reader_(reader), file_size_(std::max<qint64>(file_size, 1)), progress_(progress), from_(from), to_(to)
    {
    }

    // False when the caller stopped the work.
    bool step()
    {
        if (progress_.cancelled && progress_.cancelled())
            return false;
        if (progress_.report) {
            const qint64 read = archive_filter_bytes(reader_, -1);  // of the file itself, before unpacking
            const int done = from_ + static_cast<int>((to_ - from_) * std::min<qint64>(read, file_size_) / file_size_);
            if (done != last_) {
                last_ = done;
                progress_.report(done);
            }
        }
        return true;
    }

    enum class Next { entry, end, stop };
    // The next header, after a progress step. `stop` when the caller stopped the work or the
    // archive is damaged; `result` then says which.
    Next next(archive_entry *&entry, Result &result)
    {
        if (!step()) {
            result.cancelled = true;
            return Next::stop;
        }
        const int rc = archive_read_next_header(reader_, &entry);
        if (rc == ARCHIVE_EOF)
            return Next::end;
        if (rc < ARCHIVE_WARN) {
            result.error = damaged(reader_);
            return Next::stop;
        }
        return Next::entry;
    }

private:
    archive *reader_;
    qint64 file_size_;
    const Progress &progress_;
    int from_, to_;
    int last_ = -1;
};

// The first pass reads only the headers: the entry count and the sizes they declare are
// checked, and the free space beside them, before a byte is written. An archive whose headers
// hold what the data does not is caught by the second pass.
Result survey(const QString &path, Format format, const QString &target, const Limits &limits, const Progress &progress)
{
    Result result;
    Reader reader = new_reader(format);
    if (open_file(reader.get(), path) != ARCHIVE_OK) {
        result.error = archive_errno(reader.get()) == DECODER_ERROR ? damaged(reader.get()) : tr("The archive cannot be read.");
        return result;
    }
    Pass pass(reader.get(), QFileInfo(path).size(), progress, 0, PROGRESS_STEPS / 4);
    qint64 declared = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    while (true) {
        const Pass::Next next = pass.next(entry, result);
        if (next == Pass::Next::stop)
            return result;
        if (next == Pass::Next::end)
            break;
        if (++entries > limits.max_entries) {
            result.error = tr("The archive holds more than %1 entries.").arg(limits.max_entries);
            return result;
        }
        QString shown;
        const QString name = entry_name(entry, shown);
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry) && refusal(entry, name).isEmpty()) {
            const qint64 size = archive_entry_size(entry);
            if (size > limits.max_entry_bytes) {
                result.error = entry_too_large(shown, size, limits);
                return result;
            }
            declared += size;
            if (declared > limits.max_total_bytes) {
                result.error = too_many_bytes(limits);
                return result;
            }
        }
        if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN) {
            result.error = damaged(reader.get());
            return result;
        }
    }
    const qint64 free = QStorageInfo(target).bytesAvailable();
    if (free >= 0 && declared > free) {
        result.error = tr("There is not enough free space to unpack the archive: it needs %1, and %2 are free in %3.")
                           .arg(SendFile::size_text(declared), SendFile::size_text(free), target);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

bool is_archive(const QString &path, Format format)
{
    const Utf8Names utf8;
    Reader reader = new_reader(format);
    if (open_file(reader.get(), path) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN || rc == ARCHIVE_EOF)
            return true;
    }
    // A compressed TAR that breaks off before its first header is a damaged archive, which
    // extracting then reports.
    return format == Format::Tar && archive_errno(reader.get()) == DECODER_ERROR;
}

Result extract(const QString &path, Format format, const QString &target, const Limits &limits, const Progress &progress)
{
    const Utf8Names utf8;
    Result result = survey(path, format, target, limits, progress);
    if (!result.ok)
        return result;
    result.ok = false;
    Reader reader = open_reader(path, format);
    if (!reader) {
        result.error = tr("The archive cannot be read.");
        return result;
    }
    Writer writer(archive_write_disk_new());
    // Our own name check comes first; these flags guard the same once more in libarchive. The
    // names handed over are made absolute below our folder, so absolute paths stay allowed.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    Pass pass(reader.get(), QFileInfo(path).size(), progress, PROGRESS_STEPS / 4, PROGRESS_STEPS);
    const QString base = QDir(target).canonicalPath();
    qint64 total = 0;
    archive_entry *entry = nullptr;
    while (true) {
        const Pass::Next next = pass.next(entry, result);
        if (next == Pass::Next::stop)
            return result;
        if (next == Pass::Next::end)
            break;
        QString shown;
        const QString name = entry_name(entry, shown);
        if (is_own_folder(entry, name))
            continue;
        const QString why = refusal(entry, name);
        if (!why.isEmpty()) {
            result.skipped << QStringLiteral("%1 (%2)").arg(shown, why);
            continue;
        }
        // Counted as declared, holes of sparse entries included: what lands on the disk and
        // what a later read of the file gives is the declared size, not the blocks stored.
        const qint64 declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        const QByteArray full = QFile::encodeName(base + QLatin1Char('/') + name);
        archive_entry_set_pathname(entry, full.constData());
        archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            result.skipped << QStringLiteral("%1 (%2)").arg(shown, QString::fromLocal8Bit(archive_error_string(writer.get())));
            continue;
        }
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        qint64 end = 0;  // of the entry's data so far
        int data_rc = ARCHIVE_OK;
        while ((data_rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            const qint64 block_end = static_cast<qint64>(offset) + static_cast<qint64>(size);
            if (block_end > end) {
                total += block_end - end;
                end = block_end;
            }
            if (declared >= 0 && end > declared) {
                result.error = tr("The archive is damaged: the entry '%1' holds more data than it declares.").arg(shown);
                return result;
            }
            if (end > limits.max_entry_bytes) {
                result.error = entry_too_large(shown, end, limits);
                return result;
            }
            if (total > limits.max_total_bytes) {
                result.error = too_many_bytes(limits);
                return result;
            }
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                result.error = tr("Cannot write the unpacked files: %1").arg(QString::fromLocal8Bit(archive_error_string(writer.get())));
                return result;
            }
            if (!pass.step()) {
                result.cancelled = true;
                return result;
            }
        }
        if (data_rc != ARCHIVE_EOF) {
            result.error = damaged(reader.get());
            return result;
        }
        if (declared > end)
            total += declared - end;  // a hole at the end still makes the file that long
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            result.error = tr("Cannot write the unpacked files: %1").arg(QString::fromLocal8Bit(archive_error_string(writer.get())));
            return result;
        }
    }
    if (progress.report)
        progress.report(PROGRESS_STEPS);
    result.ok = true;
    return result;
}

}  // namespace ArchiveExtract
