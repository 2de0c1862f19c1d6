#include "transfer/UploadConfirm.h"

#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "transfer/DownloadedProgram.h"
#include "transfer/SendFile.h"
#include "transfer/TextDiff.h"
#include "transfer/VersionHistory.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lc, "uploadconfirm")

using TreeCompare::Change;

// A text diff of files larger than this would be no help to read and slow to make.
constexpr qint64 MAX_DIFF_BYTES = 4 << 20;
enum Column { NAME, CHANGE, OLD_SIZE, NEW_SIZE };
constexpr int ROLE_FILE = Qt::UserRole + 1;
// Bounds of the history of replaced programs, per connection.
const QString KEY_HISTORY_VERSIONS = QStringLiteral("history/max_versions");
const QString KEY_HISTORY_MB = QStringLiteral("history/max_mb");

QString change_text(const TreeCompare::FileChange &file)
{
    switch (file.change) {
    case Change::Added: return UploadConfirm::tr("added");
    case Change::Changed: return UploadConfirm::tr("changed");
    case Change::Removed: return UploadConfirm::tr("removed");
    case Change::Kept: return UploadConfirm::tr("stays on Orvo");
    case Change::Renamed: return UploadConfirm::tr("renamed from '%1'").arg(file.old_name);
    case Change::Unchanged: return UploadConfirm::tr("unchanged");
    }
    return {};
}

UploadConfirm::Answerer &answerer()
{
    static UploadConfirm::Answerer instance;
    return instance;
}

QString size_or_dash(qint64 size) { return size < 0 ? QStringLiteral("-") : SendFile::size_text(size); }

QByteArray read_bounded(const QString &path, bool &ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly) && file.size() <= MAX_DIFF_BYTES;
    return ok ? file.readAll() : QByteArray();
}

}  // namespace

UploadPreviewJob::UploadPreviewJob(const UploadPreview::Plan &plan, const QString &folder, QObject *parent)
    : BackgroundWorker(parent), plan_(plan), folder_(folder)
{
}

void UploadPreviewJob::run()
{
    emit steps_todo(ArchiveExtract::PROGRESS_STEPS);
    emit status_message(tr("Downloading the program on Orvo to compare it..."));
    ArchiveExtract::Progress progress;
    progress.report = [this](int done) { emit steps_done(done); };
    progress.cancelled = [this] { return isInterruptionRequested(); };
    try {
        preview_ = UploadPreview::prepare(
            [](const QString &method, const QVariantList &args) { return cm().call_remote_function(method, args); }, plan_,
            folder_, {}, progress);
    } catch (const std::exception &e) {
        // Nothing may leave the thread: the user may still go on without the comparison.
        preview_ = {};
        preview_.problem = QString::fromLocal8Bit(e.what());
    }
    if (preview_.cancelled)
        check_cancel();
}

QString UploadConfirm::connection_key(const OrvoSettings &record)
{
    // A connection that is not saved has no id: it is known by where it leads. Hex keeps any
    // address safe as a settings key and a folder name.
    const QString id = record.internal_id.isEmpty() ? QStringLiteral("%1:%2").arg(record.address).arg(record.port)
                                                    : record.internal_id;
    return QString::fromLatin1(id.toUtf8().toHex());
}

QString UploadConfirm::skip_key(const OrvoSettings &record)
{
    return QStringLiteral("upload_confirm/skip_%1").arg(connection_key(record));
}

bool UploadConfirm::ask(QWidget *parent, const UploadPreview::Plan &plan)
{
    const QString key = skip_key(cm().settings());
    if (settings().value(key, false).toBool())
        return true;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        qCWarning(lc).noquote() << "Cannot make a folder for the download:" << folder.errorString();
        return MessageBoxes::question(parent, tr("Question"),
                                      tr("Cannot make a folder for the program on Orvo: %1\nUpload without a safety net?")
                                          .arg(folder.errorString()));
    }
    UploadPreviewJob job(plan, folder.path(), parent);
    const int result = job.exec_dialog(tr("Compare with Orvo"));
    job.wait();
    if (result != QDialog::Accepted || job.preview().cancelled)
        return false;
    const UploadPreview::Preview &preview = job.preview();
    if (!preview.downloaded)
        qCWarning(lc).noquote() << "No comparison before the upload:" << preview.problem;
    if (preview.nothing_changes()) {
        MessageBoxes::information(parent, tr("Information"), tr("Nothing to upload: the controller has the same files"));
        return false;
    }
    UploadConfirm dialog(plan, preview, folder.path(), parent);
    const int answer = answerer() ? answerer()(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return false;
    if (dialog.do_not_show_again())
        settings().setValue(key, true);
    return !preview.downloaded || keep_version(parent, preview, folder.path());
}

QString UploadConfirm::history_folder(const OrvoSettings &record)
{
    return VersionHistory::folder_for(connection_key(record));
}

bool UploadConfirm::keep_version(QWidget *parent, const UploadPreview::Preview &preview, const QString &folder)
{
    const OrvoSettings record = cm().settings();
    VersionHistory::Meta meta;
    meta.time = QDateTime::currentDateTimeUtc();
    meta.controller = record.name;
    meta.user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    meta.start_program = preview.start_program;
    meta.note = tr("Before an upload");
    const VersionHistory::Limits limits{settings().value(KEY_HISTORY_VERSIONS, 20).toInt(),
                                        settings().value(KEY_HISTORY_MB, 500).toLongLong() * 1000 * 1000};
    VersionHistory history(history_folder(record));
    const QString error = history.keep(QDir(folder).filePath(DownloadedProgram::ARCHIVE_NAME), preview.old_lumexa, meta, limits);
    if (error.isEmpty())
        return true;
    qCWarning(lc).noquote() << error;
    return MessageBoxes::question(parent, tr("Question"),
                                  tr("%1\nThe program on Orvo is not kept on this computer. Upload anyway?").arg(error));
}

UploadConfirm::UploadConfirm(const UploadPreview::Plan &plan, const UploadPreview::Preview &preview, const QString &folder,
                             QWidget *parent)
    : QDialog(parent), plan_(plan), preview_(preview), folder_(folder)
{
    setObjectName(QStringLiteral("diag_upload_confirm"));
    setWindowTitle(tr("Confirm upload"));
    auto *layout = new QVBoxLayout(this);

    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("lbl_summary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    layout->addWidget(summary);

    if (!preview_.downloaded) {
        auto *problem = new QLabel(this);
        problem->setObjectName(QStringLiteral("lbl_no_safety_net"));
        problem->setTextFormat(Qt::PlainText);
        problem->setWordWrap(true);
        problem->setText(tr("No safety net: the program on Orvo could not be downloaded, so what the upload replaces "
                            "cannot be shown or kept.\n%1")
                             .arg(preview_.problem));
        problem->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
        layout->addWidget(problem);
        summary->setText(tr("Files to upload: %1.").arg(plan_.upload.files.size()));
    } else {
        const TreeCompare::Result &files = preview_.files;
        QStringList parts{tr("Added: %1").arg(files.count(Change::Added)), tr("changed: %1").arg(files.count(Change::Changed))};
        if (plan_.remove_others)
            parts << tr("removed: %1").arg(files.count(Change::Removed)) << tr("renamed: %1").arg(files.count(Change::Renamed));
        else
            parts << tr("staying on Orvo: %1").arg(files.count(Change::Kept));
        parts << tr("unchanged: %1").arg(files.count(Change::Unchanged));
        summary->setText(parts.join(QStringLiteral(", ")) + QLatin1Char('.'));
        if (!preview_.skipped.isEmpty())
            qCWarning(lc).noquote() << "Entries of the download left out:" << preview_.skipped.join(QStringLiteral("; "));
    }

    tree_changes_ = new QTreeWidget(this);
    tree_changes_->setObjectName(QStringLiteral("tree_changes"));
    tree_changes_->setHeaderLabels({tr("File"), tr("Change"), tr("On Orvo"), tr("In the upload")});
    tree_changes_->setRootIsDecorated(false);
    tree_changes_->setUniformRowHeights(true);
    tree_changes_->header()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    tree_changes_->header()->setStretchLastSection(false);
    layout->addWidget(tree_changes_, 3);
    fill_files();

    auto *start = new QLabel(this);
    start->setObjectName(QStringLiteral("lbl_start_program"));
    start->setTextFormat(Qt::PlainText);
    start->setWordWrap(true);
    if (preview_.start_program.isEmpty()) {
        start->setText(tr("Start program: none set."));
    } else if (preview_.downloaded) {
        start->setText(tr("Start program '%1': before the upload %2; after it %3.")
                           .arg(preview_.start_program, UploadPreview::start_program_text(preview_.start_before),
                                UploadPreview::start_program_text(preview_.start_after)));
    } else {
        start->setText(tr("Start program '%1'.").arg(preview_.start_program));
    }
    layout->addWidget(start);

    if (plan_.lumexa) {
        auto *group = new QGroupBox(tr("Lumexa configuration"), this);
        group->setObjectName(QStringLiteral("gb_lumexa_change"));
        auto *group_layout = new QVBoxLayout(group);
        if (!preview_.lumexa_problem.isEmpty() || preview_.lumexa.isEmpty()) {
            auto *label = new QLabel(group);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setText(preview_.lumexa_problem.isEmpty() ? tr("No device or IO changes its place.")
                                                             : preview_.lumexa_problem);
            group_layout->addWidget(label);
        } else {
            auto *tree = new QTreeWidget(group);
            tree->setObjectName(QStringLiteral("tree_lumexa_change"));
            tree->setHeaderLabels({tr("Change"), tr("Name"), tr("Before"), tr("After")});
            tree->setRootIsDecorated(false);
            fill_lumexa(tree);
            group_layout->addWidget(tree);
        }
        layout->addWidget(group, 2);
    }

    auto *row = new QHBoxLayout;
    btn_diff_ = new QPushButton(tr("Show text &differences"), this);
    btn_diff_->setObjectName(QStringLiteral("btn_show_diff"));
    btn_diff_->setAutoDefault(false);
    btn_diff_->setEnabled(false);
    row->addWidget(btn_diff_);
    row->addStretch();
    cbx_do_not_show_ = new QCheckBox(tr("Do &not show again for this connection"), this);
    cbx_do_not_show_->setObjectName(QStringLiteral("cbx_do_not_show"));
    row->addWidget(cbx_do_not_show_);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btn_box"));
    QPushButton *upload = buttons->addButton(preview_.downloaded ? tr("&Upload") : tr("&Upload without safety net"),
                                             QDialogButtonBox::AcceptRole);
    upload->setObjectName(QStringLiteral("btn_upload"));
    buttons->button(QDialogButtonBox::Cancel)->setDefault(!preview_.downloaded);
    upload->setDefault(preview_.downloaded);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btn_diff_, &QPushButton::clicked, this, &UploadConfirm::show_text_diff);
    connect(tree_changes_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = tree_changes_->selectedItems();
        btn_diff_->setEnabled(selected.size() == 1 && selected.first()->data(NAME, ROLE_FILE).toInt() >= 0 &&
                              preview_.files.files.value(selected.first()->data(NAME, ROLE_FILE).toInt()).change ==
                                  Change::Changed);
    });
    connect(tree_changes_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btn_diff_->isEnabled())
            show_text_diff();
    });
    resize(760, 560);
}

bool UploadConfirm::do_not_show_again() const { return cbx_do_not_show_->isChecked(); }

void UploadConfirm::set_do_not_show_again(bool on) { cbx_do_not_show_->setChecked(on); }

void UploadConfirm::set_answerer(Answerer answerer_function) { answerer() = std::move(answerer_function); }

void UploadConfirm::fill_files()
{
    if (!preview_.downloaded) {
        QStringList names = plan_.upload.files;
        names.sort();
        for (const QString &name : names) {
            auto *item = new QTreeWidgetItem(tree_changes_, {name, tr("unknown"), QStringLiteral("?"),
                                                             size_or_dash(QFileInfo(QDir(plan_.upload.root).filePath(name)).size())});
            item->setData(NAME, ROLE_FILE, -1);
        }
    } else {
        // Changes first, then what stays as it is; names in order within each.
        const auto rank = [](Change change) { return change == Change::Unchanged ? 2 : change == Change::Kept ? 1 : 0; };
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < preview_.files.files.size(); ++i) {
                const TreeCompare::FileChange &file = preview_.files.files[i];
                if (rank(file.change) != pass)
                    continue;
                auto *item = new QTreeWidgetItem(
                    tree_changes_, {file.name, change_text(file), size_or_dash(file.old_size), size_or_dash(file.new_size)});
                item->setData(NAME, ROLE_FILE, i);
                if (file.change == Change::Unchanged || file.change == Change::Kept)
                    item->setForeground(CHANGE, palette().brush(QPalette::Disabled, QPalette::Text));
            }
        }
    }
    tree_changes_->resizeColumnToContents(CHANGE);
    tree_changes_->resizeColumnToContents(OLD_SIZE);
    tree_changes_->resizeColumnToContents(NEW_SIZE);
}

void UploadConfirm::fill_lumexa(QTreeWidget *tree)
{
    for (const LumexaChange::Item &item : preview_.lumexa) {
        const QString name = item.device.isEmpty() ? item.name : tr("%1 (%2)").arg(item.name, item.device);
        new QTreeWidgetItem(tree, {LumexaChange::kind_text(item.kind), name, item.before, item.after});
    }
    for (int column = 0; column < 4; ++column)
        tree->resizeColumnToContents(column);
}

void UploadConfirm::show_text_diff()
{
    const QList<QTreeWidgetItem *> selected = tree_changes_->selectedItems();
    if (selected.size() != 1)
        return;
    const TreeCompare::FileChange file = preview_.files.files.value(selected.first()->data(NAME, ROLE_FILE).toInt());
    const QString old_path = QDir(folder_).filePath(DownloadedProgram::FILES_FOLDER + QLatin1Char('/') + file.name);
    const QString new_path = QDir(plan_.upload.root).filePath(file.name);
    if (TreeCompare::looks_binary(old_path) || TreeCompare::looks_binary(new_path)) {
        MessageBoxes::information(this, tr("Information"), tr("'%1' is no text file; only its sizes are compared.").arg(file.name));
        return;
    }
    bool old_ok = false;
    bool new_ok = false;
    const QByteArray before = read_bounded(old_path, old_ok);
    const QByteArray after = read_bounded(new_path, new_ok);
    if (!old_ok || !new_ok) {
        MessageBoxes::information(this, tr("Information"),
                                  tr("'%1' is too large or cannot be read to show its differences.").arg(file.name));
        return;
    }
    QDialog view(this);
    view.setObjectName(QStringLiteral("diag_text_diff"));
    view.setWindowTitle(tr("Differences of %1").arg(file.name));
    auto *layout = new QVBoxLayout(&view);
    auto *text = new QPlainTextEdit(&view);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(QStringLiteral("--- %1 (Orvo)\n+++ %1 (upload)\n").arg(file.name) + TextDiff::unified(before, after));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &view);
    connect(buttons, &QDialogButtonBox::rejected, &view, &QDialog::reject);
    layout->addWidget(buttons);
    view.resize(720, 520);
    view.exec();
}
