/*
 * Runs the simulator dialog. Each exec() reloads the history of used Lumexa and image pairs, along
 * with the end and restart choices, from the settings, then shows the form with empty file fields.
 * Choosing a Lumexa file or a history entry fills both fields, and each change of either field
 * re-runs check_start_buttons, which enables the start buttons by whether the image may be written
 * and already exists. A start button stores the history, the chosen paths and the action choices,
 * records which button was used and accepts; closing stores only the action choices. Files are
 * picked through a replaceable chooser function.
 */
#include "simulator/Simulator.h"

#include "connection/LastFolders.h"
#include "connection/SettingsStore.h"
#include "connection/SimulatorBackend.h"

#include "ui_diag_simulator.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The configrsc and procimg keys carry the chosen paths out of the dialog; the two history keys
// hold lists kept in step, index by index.
const QString KEY_CONFIGRSC = QStringLiteral("simulator/configrsc");
const QString KEY_PROCIMG = QStringLiteral("simulator/procimg");
const QString KEY_HISTORY_CONFIGRSC = QStringLiteral("simulator/history_configrsc");
const QString KEY_HISTORY_PROCIMG = QStringLiteral("simulator/history_procimg");
const QString KEY_STOP_REMOVE = QStringLiteral("simulator/stop_remove");
const QString KEY_RESTART_LUMEXA = QStringLiteral("simulator/restart_lumexa");
const QString KEY_RESTART_ZERO = QStringLiteral("simulator/restart_zero");
const QString KEY_LAST_DIR = QStringLiteral("simulator/last_dir");

// One chooser for the whole process, held in a function-local static; it stays empty until
// set_file_chooser gives it a function.
Simulator::FileChooser &file_chooser()
{
    static Simulator::FileChooser chooser;
    return chooser;
}

QStringList choose_files(QWidget *parent, const QString &title, const QString &folder, const QString &filters,
                         const QString &default_suffix)
{
    // A non-empty chooser answers instead of the dialog.
    if (file_chooser())
        return file_chooser()(parent, title, folder, filters, default_suffix);
    QFileDialog dialog(parent, title, folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only one existing file can be picked, so the returned list holds at most one path.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(default_suffix);
    // A cancelled dialog gives an empty list.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

// A stored list of texts; QSettings gives a single text for a list of one.
QStringList stored_list(const QString &key)
{
    const QVariant value = settings().value(key);
    // E.g. a history of one file comes back as the text itself, which is wrapped into a one-entry
    // list.
    return value.userType() == QMetaType::QString ? QStringList{value.toString()} : value.toStringList();
}

}  // namespace

void Simulator::set_file_chooser(FileChooser chooser)
{
    // An empty function makes choose_files fall back to QFileDialog.
    file_chooser() = std::move(chooser);
}

Simulator::Simulator(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::diag_simulator>())
{
    ui_->setupUi(this);
    connect(ui_->txt_configrsc, &QLineEdit::textChanged, this, &Simulator::check_start_buttons);
    connect(ui_->txt_procimg, &QLineEdit::textChanged, this, &Simulator::check_start_buttons);
}

Simulator::~Simulator() = default;

int Simulator::exec()
{
    // Loading on every exec resets the fields and the start flags, so one dialog object can be run
    // again.
    load();
    return QDialog::exec();
}

void Simulator::load()
{
    // Both flags stay false until a start button sets them, so a cancelled dialog reports neither.
    clean_procimg_ = false;
    keep_procimg_ = false;
    // Every opening starts from the history; the start buttons wait for a choice.
    ui_->txt_configrsc->clear();
    ui_->txt_procimg->clear();
    ui_->cbb_history->clear();
    // Index 0 is a blank entry with no image, so the combo shows nothing chosen;
    // on_cbb_history_activated ignores it and store_history removes it.
    ui_->cbb_history->addItem(QString(), QString());
    const QStringList configrscs = stored_list(KEY_HISTORY_CONFIGRSC);
    const QStringList procimgs = stored_list(KEY_HISTORY_PROCIMG);
    // Both lists are written together; should one be cut short, only whole pairs count.
    for (int i = 0; i < std::min(configrscs.size(), procimgs.size()); ++i)
        ui_->cbb_history->addItem(configrscs[i], procimgs[i]);

    ui_->cbx_stop_remove->setChecked(settings().value(KEY_STOP_REMOVE, false).toBool());
    ui_->rb_restart_lumexa->setChecked(settings().value(KEY_RESTART_LUMEXA, false).toBool());
    ui_->rb_restart_zero->setChecked(settings().value(KEY_RESTART_ZERO, false).toBool());
    // The two buttons exclude each other and the form checks the first: when neither setting
    // is true, the first stays checked.
    if (!ui_->rb_restart_zero->isChecked())
        ui_->rb_restart_lumexa->setChecked(true);
    // With both fields cleared, this disables all three start buttons.
    check_start_buttons();
}

QString Simulator::proposed_procimg(const QString &configrsc)
{
    const QFileInfo info(configrsc);
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps whole a name that only starts with a dot: ".rsc" becomes ".rsc.img", while
    // "plant.v2.rsc" becomes "plant.v2.img".
    if (dot > 0)
        name.truncate(dot);
    // A Lumexa file already named "*.img" gets its own path back, which check_start_buttons
    // refuses.
    return info.dir().filePath(name + QStringLiteral(".img"));
}

bool Simulator::remove_image_at_end()
{
    // Read from the settings, so this is the choice stored last, not an unsaved change in an open
    // dialog.
    return settings().value(KEY_STOP_REMOVE, false).toBool();
}

bool Simulator::restart_with_zeros()
{
    return settings().value(KEY_RESTART_ZERO, false).toBool();
}

bool Simulator::procimg_writable(const QString &procimg)
{
    const QFileInfo info(procimg);
    // An existing path must be a regular file; a folder of that name is refused even when
    // writable.
    if (info.exists())
        return info.isFile() && info.isWritable();
    // A file that does not exist yet needs a writable folder to be created in.
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && folder.isWritable();
}

void Simulator::on_btn_configrsc_clicked()
{
    const QStringList chosen = choose_files(this, tr("Select downloaded Lumexa file"),
                                            LastFolders().start_path(QStringLiteral("simulator"),
                                                                     settings().value(KEY_LAST_DIR).toString(), true),
                                            tr("Lumexa file (*.rsc);;All files (*.*)"), QStringLiteral("rsc"));
    // Anything but one path, e.g. a cancel, leaves the fields as they were.
    if (chosen.size() != 1)
        return;
    const QString configrsc = chosen.first();
    ui_->txt_configrsc->setText(configrsc);
    // The proposed image replaces any image path typed before.
    ui_->txt_procimg->setText(proposed_procimg(configrsc));
    // The folder is remembered as the start folder for the next choice.
    settings().setValue(KEY_LAST_DIR, QFileInfo(configrsc).absolutePath());
}

void Simulator::on_cbb_history_activated(int index)
{
    // Index 0 is the blank entry; -1 means no entry.
    if (index <= 0)
        return;
    ui_->txt_configrsc->setText(ui_->cbb_history->itemText(index));
    // Each history entry carries its image path as item data.
    ui_->txt_procimg->setText(ui_->cbb_history->itemData(index).toString());
}

void Simulator::check_start_buttons()
{
    const QString configrsc = ui_->txt_configrsc->text();
    const QString procimg = ui_->txt_procimg->text();
    // Both stay false for empty or identical paths, so every start button is disabled then.
    bool writable = false;
    bool exists = false;
    if (configrsc.isEmpty() || procimg.isEmpty()) {
        ui_->txt_info->clear();
    } else if (SimulatorBackend::same_file(configrsc, procimg)) {
        // A Lumexa file named "*.img" is proposed as its own image: starting would overwrite it.
        ui_->txt_info->setPlainText(tr("The Lumexa file '%1' cannot be its own process image. Choose a Lumexa file "
                                       "whose name does not end in \".img\".").arg(configrsc));
    } else {
        writable = procimg_writable(procimg);
        exists = QFileInfo::exists(procimg);
        ui_->txt_info->setPlainText(QStringLiteral("configrsc=\"%1\", procimg=\"%2\"").arg(configrsc, procimg));
    }
    ui_->btn_start_lumexa->setEnabled(writable);
    ui_->btn_start_empty->setEnabled(writable);
    // Leaving the image as it is requires an image that already exists.
    ui_->btn_start_nochange->setEnabled(writable && exists);
}

void Simulator::on_btn_start_lumexa_clicked()
{
    start_with(ui_->btn_start_lumexa);
}

void Simulator::on_btn_start_empty_clicked()
{
    start_with(ui_->btn_start_empty);
}

void Simulator::on_btn_start_nochange_clicked()
{
    start_with(ui_->btn_start_nochange);
}

void Simulator::start_with(const QPushButton *button)
{
    // Only an image that may be written can be started on.
    if (!button->isEnabled())
        return;
    store_history();
    settings().setValue(KEY_CONFIGRSC, ui_->txt_configrsc->text());
    settings().setValue(KEY_PROCIMG, ui_->txt_procimg->text());
    store_actions();
    // The Lumexa start button leaves both flags false.
    clean_procimg_ = button == ui_->btn_start_empty;
    keep_procimg_ = button == ui_->btn_start_nochange;
    accept();
}

void Simulator::store_history()
{
    QComboBox &history = *ui_->cbb_history;
    // The blank entry from load() must not be stored as a history pair.
    if (history.count() > 0 && history.itemText(0).isEmpty())
        history.removeItem(0);
    const QString configrsc = ui_->txt_configrsc->text();
    // A file already in the history keeps its place and its image file.
    if (history.findText(configrsc, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        history.addItem(configrsc, ui_->txt_procimg->text());
    // New entries go to the end, so the oldest at the front are dropped: with five stored, adding
    // a sixth removes the first.
    while (history.count() > HISTORY_SIZE)
        history.removeItem(0);
    QStringList configrscs, procimgs;
    for (int i = 0; i < history.count(); ++i) {
        configrscs << history.itemText(i);
        procimgs << history.itemData(i).toString();
    }
    // Both lists are written from the same entries, so they always have equal length here.
    settings().setValue(KEY_HISTORY_CONFIGRSC, configrscs);
    settings().setValue(KEY_HISTORY_PROCIMG, procimgs);
}

void Simulator::store_actions()
{
    settings().setValue(KEY_STOP_REMOVE, ui_->cbx_stop_remove->isChecked());
    settings().setValue(KEY_RESTART_LUMEXA, ui_->rb_restart_lumexa->isChecked());
    settings().setValue(KEY_RESTART_ZERO, ui_->rb_restart_zero->isChecked());
}

void Simulator::closeEvent(QCloseEvent *event)
{
    // Closing without starting still keeps the end and restart choices.
    store_actions();
    QDialog::closeEvent(event);
}
