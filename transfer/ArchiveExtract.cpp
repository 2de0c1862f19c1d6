#include "transfer/ArchiveExtract.h"

#include "transfer/TransferNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <archive.h>
#include <archive_entry.h>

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

QString tr(const char *text) { return QCoreApplication::translate("ArchiveExtract", text); }

Reader open_reader(const QString &path, Format format)
{
    Reader reader(archive_read_new());
    if (format == Format::Zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        archive_read_support_filter_all(reader.get());
        archive_read_support_format_tar(reader.get());
    }
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), BLOCK_SIZE) != ARCHIVE_OK)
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

}  // namespace

bool is_archive(const QString &path, Format format)
{
    Reader reader = open_reader(path, format);
    if (!reader)
        return false;
    archive_entry *entry = nullptr;
    const int rc = archive_read_next_header(reader.get(), &entry);
    return rc == ARCHIVE_OK || rc == ARCHIVE_WARN || rc == ARCHIVE_EOF;
}

Result extract(const QString &path, Format format, const QString &target, const Limits &limits)
{
    Result result;
    Reader reader = open_reader(path, format);
    if (!reader) {
        result.error = tr("The archive cannot be read.");
        return result;
    }
    Writer writer(archive_write_disk_new());
    // Our own name check comes first; these flags guard the same once more in libarchive. The
    // names handed over are made absolute below our folder, so absolute paths stay allowed.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    const QString base = QDir(target).canonicalPath();
    qint64 total = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    while (true) {
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN) {
            result.error = tr("The archive is damaged: %1").arg(QString::fromLocal8Bit(archive_error_string(reader.get())));
            return result;
        }
        if (++entries > limits.max_entries) {
            result.error = tr("The archive holds more than %1 entries.").arg(limits.max_entries);
            return result;
        }
        QString shown;
        const QString name = entry_name(entry, shown);
        const QString why = refusal(entry, name);
        if (!why.isEmpty()) {
            result.skipped << QStringLiteral("%1 (%2)").arg(shown, why);
            continue;
        }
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
        int data_rc = ARCHIVE_OK;
        while ((data_rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            total += static_cast<qint64>(size);
            if (total > limits.max_total_bytes) {
                result.error = tr("The archive unpacks to more than %1 MiB.").arg(limits.max_total_bytes >> 20);
                return result;
            }
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                result.error = tr("Cannot write the unpacked files: %1").arg(QString::fromLocal8Bit(archive_error_string(writer.get())));
                return result;
            }
        }
        if (data_rc != ARCHIVE_EOF) {
            result.error = tr("The archive is damaged: %1").arg(QString::fromLocal8Bit(archive_error_string(reader.get())));
            return result;
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            result.error = tr("Cannot write the unpacked files: %1").arg(QString::fromLocal8Bit(archive_error_string(writer.get())));
            return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace ArchiveExtract
