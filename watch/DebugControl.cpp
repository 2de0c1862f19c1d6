#include "watch/DebugControl.h"

#include "connection/AccessLevel.h"
#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "connection/SettingsStore.h"
#include "iodata/IoDescriptionCache.h"
#include "watch/DebugIos.h"
#include "watch/PsValues.h"
#include "watch/SnapshotCompare.h"
#include "watch/TrendWindow.h"
#include "watch/WatchSession.h"
#include "watch/WatchTableWindow.h"
#include "watch/WriteBatch.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"
#include "widgets/ScreenKeeper.h"
#include "widgets/WindowPlacement.h"

#include "ui_wid_debugcontrol.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QTimer>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>

namespace {
Q_LOGGING_CATEGORY(lc, "debugcontrol")

const QString AUTO_REFRESH_KEY = QStringLiteral("debugcontrol/auto_refresh");
const QString STAY_ON_TOP_KEY = QStringLiteral("debugcontrol/stay_on_top");
// Set on an IO window once the panel has given it its first place.
constexpr char PLACED_PROPERTY[] = "pellicon_placed";
}  // namespace

DebugControl::DebugControl(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Ui::wid_debugcontrol>())
{
    ui_->setupUi(this);
    spacer_ = ui_->vs_devices;
    ui_->lbl_status->hide();  // shown while there is a problem to report
    give_texts_room();
    ui_->cbx_stay_on_top->setChecked(settings().value(STAY_ON_TOP_KEY, false).toBool());
    // Application-wide, so that they also work while an IO window has the focus.
    const std::pair<int, void (DebugControl::*)()> keys[] = {
        {Qt::Key_F4, &DebugControl::read_all}, {Qt::Key_F5, &DebugControl::refresh}, {Qt::Key_F6, &DebugControl::write}};
    for (const auto &[key, action] : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    auto *table = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), this);
    table->setContext(Qt::ApplicationShortcut);
    connect(table, &QShortcut::activated, this, &DebugControl::on_btn_watch_table_clicked);
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, &DebugControl::focus_filter);
    auto *clear = new QShortcut(QKeySequence(Qt::Key_Escape), ui_->le_filter);
    clear->setContext(Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, ui_->le_filter, &QLineEdit::clear);
    filter_clock_ = new QTimer(this);
    filter_clock_->setInterval(1000);
    connect(filter_clock_, &QTimer::timeout, this, &DebugControl::apply_filter);
}

DebugControl::~DebugControl()
{
    cleanup();
}

QPushButton *DebugControl::device_button(int position) const
{
    return buttons_.value(position);
}

bool DebugControl::writing_permitted() const
{
    return cm().xml_mode() >= AccessLevel::DEVELOPER || cm().simulating();
}

void DebugControl::for_each_window(const std::function<void(DebugIos &)> &work)
{
    for (const auto &window : qAsConst(windows_))
        if (window)
            work(*window);
}

// ------------------------------------------------------------------ devices

bool DebugControl::reload_devices()
{
    load_failure_ = LoadFailure::None;
    if (load_devices())
        return true;
    if (load_failure_ == LoadFailure::None)
        load_failure_ = LoadFailure::NoDescription;
    return false;
}

// A call during a load. A fault is an answer of the service, which then yields `answered_badly`;
// a call that got no answer at all marks the load as such and yields nothing.
std::optional<QVariant> DebugControl::ask_service(const QString &method, const QVariant &answered_badly)
{
    try {
        return cm().call_remote_function(method, {}, answered_badly, true);
    } catch (const XmlRpcFault &) {
        return answered_badly;
    } catch (const RemoteError &) {
        load_failure_ = LoadFailure::NoAnswer;
        return std::nullopt;
    }
}

bool DebugControl::load_devices()
{
    const std::optional<QVariant> started = ask_service(QStringLiteral("psstart"), false);
    if (!started || *started != QVariant(true))
        return false;
    const std::optional<QVariant> device_answer = ask_service(QStringLiteral("ps_devices"), QVariantList());
    if (!device_answer)
        return false;
    DeviceList devices;
    try {
        devices = DeviceList::from_variant(*device_answer);
    } catch (const std::exception &e) {
        qCWarning(lc, "Invalid device list: %s", e.what());
    }
    if (devices.isEmpty())
        return false;
    for (int position : devices_.positions())
        if (!devices.contains(position) || devices.name(position) != devices_.name(position))
            destroy_device(position);
    devices_ = devices;

    const std::optional<QVariant> inps_answer = ask_service(QStringLiteral("ps_inps"), QByteArray());
    const std::optional<QVariant> outs_answer = inps_answer ? ask_service(QStringLiteral("ps_outs"), QByteArray()) : std::nullopt;
    if (!outs_answer)
        return false;
    const QByteArray inps = inps_answer->toByteArray(), outs = outs_answer->toByteArray();
    if (inps.isEmpty() || outs.isEmpty())
        return false;
    IoDescriptionMap inputs, outputs;
    try {
        QStringList skipped;
        inputs = IoDescriptionMap::from_pickle(inps, &skipped);
        outputs = IoDescriptionMap::from_pickle(outs, &skipped);
        IoDescriptionMap::check_names_disjoint(inputs, outputs);
        for (const QString &line : qAsConst(skipped))
            qCWarning(lc, "%s", qUtf8Printable(line));
    } catch (const std::exception &e) {
        qCWarning(lc, "Invalid IO description: %s", e.what());
        return false;
    }
    remember_description(inps, outs);

    ui_->vl_devices->removeItem(spacer_);
    for (int position : devices_.positions()) {
        const IoList ins = inputs.entries(position), outs_of = outputs.entries(position);
        DebugIos *existing = windows_.value(position);
        if (existing && existing->update_ios(ins, outs_of))
            continue;
        destroy_device(position);
        make_device(position, devices_.name(position), ins, outs_of);
    }
    ui_->vl_devices->addItem(spacer_);
    if (filter_.is_active())
        apply_filter();  // rows remade for the new description
    inputs_ = inputs;
    outputs_ = outputs;
    if (watch_table_)
        watch_table_->set_configuration(devices_, inputs_, outputs_);
    else
        reopen_watch_table();
    for (auto it = refusals_.begin(); it != refusals_.end();)
        it = outputs_.find(it.key()) ? std::next(it) : refusals_.erase(it);

    _work_values(true, false);
    set_control_states();
    // Not while the driver stays faulted: the user retries by hand.
    if (reset_series_ != ResetSeries::Failed)
        ui_->cbx_refresh->setChecked(settings().value(AUTO_REFRESH_KEY, false).toBool());
    return true;
}

void DebugControl::remember_description(const QByteArray &inps, const QByteArray &outs) const
{
    const OrvoSettings live = cm().settings();
    if (cm().simulating() || !cm().connected() || live.internal_id.isEmpty())
        return;
    QString error;
    if (!IoDescriptionCache().remember_description(live.internal_id, live.name, inps, outs, &error))
        qCWarning(lc, "Cannot keep the IO description: %s", qUtf8Printable(error));
}

void DebugControl::make_device(int position, const QString &name, const IoList &inputs, const IoList &outputs)
{
    auto *window = new DebugIos(position, name, inputs, outputs);
    auto *button = new QPushButton(QStringLiteral("%1 | %2").arg(position).arg(name), ui_->gb_devices);
    button->setObjectName(QString::number(position));
    button->setCheckable(true);
    connect(button, &QPushButton::clicked, this, [this, window, button, position](bool checked) {
        if (checked && !window->has_saved_place() && !window->property(PLACED_PROPERTY).toBool())
            place_beside_main_window(window);
        window->setWindowFlag(Qt::WindowStaysOnTopHint, ui_->cbx_stay_on_top->isChecked());
        window->setVisible(checked);
        if (window->isVisible())
            catch_up(position);
        // Changing window flags hides the window; the button follows what is really shown.
        button->setChecked(window->isVisible());
    });
    connect(window, &DebugIos::device_closed, button, [button] { button->setChecked(false); });
    connect(window, &DebugIos::trend_requested, this, &DebugControl::add_to_trend);
    connect(window, &DebugIos::watch_requested, this, &DebugControl::add_to_watch_table);
    ui_->vl_devices->addWidget(button);
    windows_.insert(position, window);
    buttons_.insert(position, button);
    if (filter_.is_active())
        window->apply_filter(filter_, QDateTime::currentMSecsSinceEpoch());
}

void DebugControl::give_texts_room()
{
    // The find field's hint is read whole (beside its clear button), and the control buttons
    // keep a margin around their texts, whatever the font.
    QLineEdit *find = ui_->le_filter;
    const int clear_button = find->style()->pixelMetric(QStyle::PM_SmallIconSize) + 12;
    find->setMinimumWidth(find->fontMetrics().horizontalAdvance(find->placeholderText()) + clear_button + 16);
    for (QPushButton *button : ui_->gb_control->findChildren<QPushButton *>()) {
        const int text_width = button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&')));
        button->setMinimumWidth(text_width + 4 * button->fontMetrics().averageCharWidth());
    }
}

void DebugControl::place_beside_main_window(DebugIos *window)
{
    // New windows cascade beside the main window, so that neither its menu nor its buttons are
    // covered; a place the user gave a window is kept once it exists.
    const QWidget *main = QWidget::window();
    const QRect anchor = ScreenKeeper::frame_of(main);
    // Title and menu bar stay in sight when a window must go over the main window.
    const auto *menu = main->findChild<QMenuBar *>();
    const int keep_clear = (main->geometry().top() - anchor.top()) + (menu ? menu->height() : 0);
    const QMargins margins = ScreenKeeper::frame_margins(window);
    const QRect placed = WindowPlacement::cascade(window->geometry().marginsAdded(margins).size(), anchor, keep_clear,
                                                  placed_count_++, ScreenKeeper::area_for(main));
    window->setGeometry(placed.marginsRemoved(margins));
    window->setProperty(PLACED_PROPERTY, true);
}

void DebugControl::destroy_device(int position)
{
    if (QPointer<DebugIos> window = windows_.take(position)) {
        window->close();
        window->disconnect();
        window->deleteLater();
    }
    if (QPointer<QPushButton> button = buttons_.take(position)) {
        ui_->vl_devices->removeWidget(button);
        button->disconnect();
        button->deleteLater();
    }
}

// ------------------------------------------------------------------ value passes

// One pass: fetch the image, count or clear read failures, show the values device by device
// while collecting the outputs to write, send them, and report.
void DebugControl::_work_values(bool refresh, bool write, const std::optional<QByteArray> &given)
{
    const std::optional<ProcessImage> image = fetch_image(given);
    if (!image)
        return;  // the driver-reset handling took over
    reset_series_ = ResetSeries::None;  // no fault: a series of driver faults has ended
    if (image->isEmpty()) {
        trend_gap(TrendBuffer::Gap::NoAnswer);
        count_read_failure();
        return;
    }
    clear_read_failures();
    last_read_ms_ = QDateTime::currentMSecsSinceEpoch();

    WriteBatch batch;
    values_read_ = 0;
    const QVector<int> shown = show_image(*image, refresh, write, batch);
    if (trend_ && trend_->has_traces() && !trend_->fast_tracing())
        feed_trend(*image);
    feed_watch_table(*image);
    driver_reset_ = false;
    if (write)
        run_writes(batch);
    show_pass_messages(shown);
    show_status_line();
    if (filter_.changed_only())
        apply_filter();
}

// The given image, or a fresh one from the service; empty when it could not be read, nothing when
// the service reported a driver reset.
std::optional<ProcessImage> DebugControl::fetch_image(const std::optional<QByteArray> &given)
{
    if (given)
        return ProcessImage(*given);
    ImageRead read = read_process_image();
    if (read.outcome == ImageRead::Outcome::driver_reset) {
        driver_reset();
        return std::nullopt;
    }
    return read.image;
}

// With automatic refresh a few failures in a row pass unremarked; a read the user asked for
// reports its failure at once.
void DebugControl::count_read_failure()
{
    ++passes_without_values_;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Values that two passes could not renew are marked as old, whatever the windows say.
    const bool stale = passes_without_values_ >= STALE_PASSES && last_read_ms_ > 0;
    if (stale)
        for_each_window([this, now](DebugIos &w) { w.set_stale(last_read_ms_, now); });
    if (stale && watch_table_)
        watch_table_->set_stale(true);
    error_count_ = ui_->cbx_refresh->isChecked() ? error_count_ + 1 : ERROR_LIMIT;
    if (stale || error_count_ >= ERROR_LIMIT) {
        read_problem_ = no_answer_text(now);
        show_status_line();
    }
    if (error_count_ < ERROR_LIMIT)
        return;
    const QString message = tr("Error while getting values from Orvo");
    for_each_window([&message](DebugIos &w) {
        w.stat_bar()->setStyleSheet(QStringLiteral("background-color: red;"));
        w.stat_bar()->showMessage(message, 5000);
    });
}

QString DebugControl::no_answer_text(qint64 now) const
{
    if (last_read_ms_ <= 0)
        return tr("No answer from the controller.");
    const QString since = QLocale().toString(QDateTime::fromMSecsSinceEpoch(last_read_ms_).time(), QLocale::LongFormat);
    return tr("No answer from the controller for %n s; values shown are from %1.", nullptr, int((now - last_read_ms_) / 1000))
        .arg(since);
}

void DebugControl::clear_read_failures()
{
    if (error_count_ > 0) {
        error_count_ = 0;
        for_each_window([](DebugIos &w) { w.stat_bar()->setStyleSheet(QString()); });
    }
    if (passes_without_values_ > 0) {
        passes_without_values_ = 0;
        for_each_window([](DebugIos &w) { w.set_stale(std::nullopt, 0); });
    }
    read_problem_.clear();
}

// Inputs first, then outputs; returns the positions of the windows that were fed.
QVector<int> DebugControl::show_image(const ProcessImage &image, bool refresh, bool write, WriteBatch &batch)
{
    QVector<int> shown;
    for (const IoDescriptionMap *map : {&inputs_, &outputs_}) {
        // Only outputs can hold a local change, and only a refresh or a write keeps it.
        const bool local_changes = map == &outputs_ && (refresh || write);
        for (int position : map->positions()) {
            DebugIos *window = windows_.value(position);
            if (!window)
                continue;
            if (skips_window(*window)) {
                if (local_changes)
                    keep_local_changes(*window, map->entries(position), write, batch);
                behind_.insert(position);
                continue;
            }
            show_device(*window, map->entries(position), image, local_changes, write, batch);
            values_read_ += map->entries(position).size();
            shown.append(position);
        }
    }
    return shown;
}

void DebugControl::show_device(DebugIos &window, const IoList &entries, const ProcessImage &image, bool local_changes,
                               bool write, WriteBatch &batch)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const IoEntry &entry : entries) {
        if (local_changes && keeps_local_change(window, entry, write, batch))
            continue;
        const QVariant value = image.value(entry);
        if (value.isValid() && window.set_value(entry.name, value))
            filter_.note_change(entry.name, now);
    }
    if (driver_reset_)
        window.reset_change_value_colors();
}

// True when the output holds a value the user changed: it is not overwritten by the image, and
// with write it joins the batch.
bool DebugControl::keeps_local_change(DebugIos &window, const IoEntry &entry, bool write, WriteBatch &batch)
{
    if (window.may_be_changed(entry.name)) {
        const auto [current, last] = window.get_value(entry.name);
        if (current != last) {
            // The local value and its mark stay until the service has accepted it; a value it
            // refused is not sent again by every automatic pass.
            const auto refused = refusals_.constFind(entry.name);
            // A typed text that means no bytes of the IO (invalid) is never sent.
            if (write && current.isValid() && (refused == refusals_.constEnd() || refused->value != current))
                batch.add(window.position(), entry.name, current);
            return true;
        }
    }
    if (!refusals_.isEmpty())
        refusals_.remove(entry.name);  // edited back to what the controller holds
    return false;
}

void DebugControl::take_image(const QByteArray &image)
{
    _work_values(true, ui_->cbx_write->isChecked(), image);
}

void DebugControl::run_writes(const WriteBatch &batch)
{
    if (batch.isEmpty())
        return;
    const std::optional<QVector<WriteBatch::Result>> results = send_writes(batch);
    if (!results)
        return;  // nothing to write to; the outputs stay changed
    take_write_results(batch, *results);
    report_write_errors(*results);
}

// In one batch over a proxy of its own; while simulating one by one through the guarded call.
std::optional<QVector<WriteBatch::Result>> DebugControl::send_writes(const WriteBatch &batch)
{
    if (cm().simulating())
        return batch.run_each([](const WriteBatch::Write &w) {
            return cm().call_remote_function(QStringLiteral("ps_setvalue"), {w.position, w.name, w.value});
        });
    if (cm().connected())
        return batch.run(*cm().get_cli());
    return std::nullopt;
}

void DebugControl::take_write_results(const WriteBatch &batch, const QVector<WriteBatch::Result> &results)
{
    for (int i = 0; i < results.size(); ++i) {
        const WriteBatch::Write &sent = batch.writes()[i];
        const WriteBatch::Result &result = results[i];
        if (result.ok) {
            refusals_.remove(sent.name);
            // Shown as sent: it becomes the row's last value and its mark goes.
            if (DebugIos *window = windows_.value(sent.position))
                window->set_value(sent.name, sent.value);
            continue;
        }
        // A write that never reached the service keeps no value, so the next pass sends it again.
        const QVariant refused_value = result.delivered ? sent.value : QVariant();
        refusals_.insert(sent.name, {sent.position, refused_value, WriteBatch::error_text({result}, devices_).trimmed()});
    }
}

void DebugControl::report_write_errors(const QVector<WriteBatch::Result> &results)
{
    const QString errors = WriteBatch::error_text(results, devices_);
    if (errors.isEmpty())
        return;
    qCCritical(lc, "%s", qUtf8Printable(errors));
    if (!ui_->cbx_refresh->isChecked())
        MessageBoxes::critical(this, tr("Error"), errors);
}

// A refused write stays on show in its window until it is resolved; the routine messages of a
// pass would otherwise hide it within a second.
void DebugControl::show_pass_messages(const QVector<int> &positions)
{
    QHash<int, QStringList> refused;
    QHash<int, QHash<QString, QString>> refused_rows;
    for (auto it = refusals_.cbegin(); it != refusals_.cend(); ++it) {
        refused[it->position] << it->line;
        refused_rows[it->position].insert(it.key(), it->line);
    }
    for (int position : positions) {
        DebugIos *window = windows_.value(position);
        if (!window)
            continue;
        window->set_refusals(refused_rows.value(position));
        if (refused.contains(position)) {
            QStringList lines = refused.value(position);
            lines.sort();
            window->stat_bar()->clearMessage();
            window->show_lasting_message(lines.join(QStringLiteral("; ")));
            continue;
        }
        window->show_lasting_message({});
        if (ui_->cbx_refresh->isChecked())
            window->stat_bar()->showMessage(tr("Updating values"), 1000);
        else
            window->stat_bar()->showMessage(tr("Values updated"), 2000);
    }
}

QString DebugControl::status_text() const
{
    QStringList lines;
    if (!read_problem_.isEmpty())
        lines << read_problem_;
    QStringList refused;
    for (const Refusal &r : qAsConst(refusals_))
        refused << r.line;
    refused.sort();
    return (lines + refused).join(QLatin1Char('\n'));
}

void DebugControl::show_status_line()
{
    const QString text = status_text();
    PlainText::set_label(*ui_->lbl_status, text);  // holds IO names and the service's texts
    ui_->lbl_status->setVisible(!text.isEmpty());
}

// One automatic reload per series of faults: a driver that stays faulted would otherwise have
// the reload's own value pass detect the reset again, without end.
void DebugControl::driver_reset()
{
    if (reset_series_ != ResetSeries::None) {
        if (reset_series_ == ResetSeries::Reloading)
            driver_stays_faulted();
        return;
    }
    reset_series_ = ResetSeries::Reloading;
    driver_reset_ = true;
    trend_gap(TrendBuffer::Gap::DriverReset);
    ui_->cbx_write->setChecked(false);
    ui_->cbx_refresh->setChecked(false);
    for_each_window([](DebugIos &w) { w.stat_bar()->showMessage(tr("Kavrin driver reset detected"), 10000); });
    reload_devices();
}

void DebugControl::driver_stays_faulted()
{
    reset_series_ = ResetSeries::Failed;
    ui_->cbx_write->setChecked(false);
    ui_->cbx_refresh->setChecked(false);
    error_count_ = ERROR_LIMIT;  // the first good image clears the red bars
    read_problem_ = tr("The Kavrin driver still reports a reset after the devices were reloaded.");
    qCCritical(lc, "%s", qUtf8Printable(read_problem_));
    for_each_window([this](DebugIos &w) {
        w.stat_bar()->setStyleSheet(QStringLiteral("background-color: red;"));
        w.stat_bar()->showMessage(read_problem_);
    });
    show_status_line();
    MessageBoxes::critical(this, tr("Error"),
                           read_problem_ + QStringLiteral("\n\n")
                               + tr("Automatic refresh is switched off. Read the values again once the driver works."));
}

// An action of the user starts afresh: a driver fault gets its one automatic reload again.
void DebugControl::start_user_action()
{
    if (reset_series_ == ResetSeries::Failed)
        reset_series_ = ResetSeries::None;
}

// ------------------------------------------------------------------ controls

void DebugControl::set_control_states()
{
    const bool write = ui_->cbx_write->isChecked(), refresh = ui_->cbx_refresh->isChecked();
    ui_->btn_read_io->setEnabled(!write);
    ui_->btn_refresh_io->setEnabled(!refresh);
    ui_->btn_write_o->setEnabled(!write && writing_permitted());
    ui_->cbx_write->setEnabled(refresh && writing_permitted());
}

void DebugControl::read_all()
{
    start_user_action();
    refusals_.clear();  // every local change is discarded
    for_each_window([](DebugIos &w) { w.reset_label_colors(); });
    _work_values(false, false);
}

void DebugControl::refresh()
{
    if (ui_->cbx_refresh->isChecked())
        return;
    start_user_action();
    _work_values(true, false);
}

void DebugControl::write()
{
    if (ui_->cbx_write->isChecked() || !writing_permitted())
        return;
    start_user_action();
    refusals_.clear();  // asked for explicitly: refused values are tried again
    for_each_window([](DebugIos &w) { w.reset_label_colors(); });
    _work_values(false, true);
}

void DebugControl::on_btn_read_io_pressed() { read_all(); }
void DebugControl::on_btn_refresh_io_pressed() { refresh(); }
void DebugControl::on_btn_write_o_clicked() { write(); }
void DebugControl::on_cbx_write_stateChanged(int) { set_control_states(); }

void DebugControl::on_cbx_refresh_stateChanged(int)
{
    if (ui_->cbx_refresh->isChecked() && (cm().connected() || cm().simulating())) {
        stop_reader();
        start_user_action();
        reader_ = new PsValues(this);
        connect(reader_, &PsValues::driver_reset_detected, this, &DebugControl::driver_reset);
        connect(reader_, &PsValues::process_image_received, this, &DebugControl::take_image);
        reader_->start();
    } else {
        // Values stop coming: the trend's lines end here rather than run on to the next read.
        if (stop_reader())
            trend_gap(TrendBuffer::Gap::Paused);
        ui_->cbx_write->setChecked(false);
    }
    set_control_states();
}

bool DebugControl::stop_reader()
{
    if (!reader_)
        return false;
    reader_->requestInterruption();
    reader_->wait();
    reader_->disconnect(this);
    reader_->deleteLater();
    reader_ = nullptr;
    return true;
}

void DebugControl::on_cbx_refresh_clicked(bool checked) { settings().setValue(AUTO_REFRESH_KEY, checked); }
void DebugControl::on_cbx_stay_on_top_clicked(bool checked) { settings().setValue(STAY_ON_TOP_KEY, checked); }

// ------------------------------------------------------------------ find

void DebugControl::focus_filter()
{
    QWidget::window()->activateWindow();
    ui_->le_filter->setFocus(Qt::ShortcutFocusReason);
    ui_->le_filter->selectAll();
}

void DebugControl::apply_filter()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for_each_window([this, now](DebugIos &w) { w.apply_filter(filter_, now); });
}

void DebugControl::on_le_filter_textChanged(const QString &text)
{
    filter_.set_text(text);
    // A pattern that does not compile is shown as such; the rows stay unfiltered by name.
    ui_->le_filter->setStyleSheet(filter_.is_valid() ? QString() : QStringLiteral("background-color: #ff9090;"));
    ui_->le_filter->setToolTip(filter_.is_valid() ? QString() : PlainText::tool_tip(filter_.error()));
    apply_filter();
}

void DebugControl::on_cbx_changed_only_toggled(bool on)
{
    filter_.set_changed_only(on);
    if (on)
        filter_clock_->start();
    else
        filter_clock_->stop();
    apply_filter();
}

void DebugControl::on_sb_changed_seconds_valueChanged(int seconds)
{
    filter_.set_changed_window(qint64(seconds) * 1000);
    apply_filter();
}

// ------------------------------------------------------------------ snapshots

QString DebugControl::controller_name()
{
    // A simulated controller has no saved connection; its Lumexa file names it.
    if (cm().simulating())
        return QFileInfo(cm().simulating_configrsc()).fileName();
    return cm().settings().name;
}

const RowSettings *DebugControl::row_settings(const QString &name) const
{
    int position = -1;
    if (!inputs_.find(name, &position) && !outputs_.find(name, &position))
        return nullptr;
    const DebugIos *window = windows_.value(position);
    return window ? window->settings_of(name) : nullptr;
}

std::optional<IoSnapshot> DebugControl::take_snapshot()
{
    const ImageRead read = read_process_image();
    if (!read.ok())
        return std::nullopt;
    const ProcessImage &image = read.image;
    // A simulator plays the hardware: its inputs are the control program's outputs. Snapshots
    // hold the program's view, as they would of a real controller.
    if (cm().simulating())
        return IoSnapshot::take(controller_name(), devices_, outputs_, inputs_, image);
    return IoSnapshot::take(controller_name(), devices_, inputs_, outputs_, image);
}

int DebugControl::write_back(const IoSnapshot &snapshot, const QSet<QString> &only)
{
    if (!writing_permitted()) {
        MessageBoxes::warning(this, tr("Write snapshot"), tr("Writing outputs needs access level 3 or the running simulator."));
        return 0;
    }
    const ImageRead read = read_process_image();
    if (!read.ok()) {
        MessageBoxes::critical(this, tr("Error"), tr("Error while getting values from Orvo"));
        return 0;
    }
    const ProcessImage &image = read.image;
    // While simulating, what can be written are the program's inputs, which the snapshot lists so.
    const WriteBackPlan plan = snapshot.plan_write_back(controller_name(), devices_, outputs_, image, only, cm().simulating());
    QString text;
    if (!plan.problems.isEmpty())
        text = tr("These outputs are not written:") + QLatin1Char('\n') + plan.problems.join(QLatin1Char('\n'))
               + QStringLiteral("\n\n");
    if (plan.writes.isEmpty()) {
        MessageBoxes::information(this, tr("Write snapshot"), text + tr("No output of the snapshot differs from the controller."));
        return 0;
    }
    text += tr("Write %n output(s) of the snapshot of %1 to controller '%2'?", nullptr, plan.writes.size())
                .arg(QLocale().toString(snapshot.time().toLocalTime(), QLocale::ShortFormat), controller_name());
    if (!MessageBoxes::question(this, tr("Write snapshot"), text))
        return 0;
    WriteBatch batch;
    for (const WriteBatch::Write &w : plan.writes)
        batch.add(w.position, w.name, w.value);
    const std::optional<QVector<WriteBatch::Result>> results = send_writes(batch);
    if (!results) {
        MessageBoxes::critical(this, tr("Error"), tr("Not connected: the snapshot was not written."));
        return 0;
    }
    take_write_results(batch, *results);
    // Asked for by the user, so refusals are shown even while automatic refresh runs.
    const QString errors = WriteBatch::error_text(*results, devices_);
    if (!errors.isEmpty()) {
        qCCritical(lc, "%s", qUtf8Printable(errors));
        MessageBoxes::critical(this, tr("Error"), errors);
    }
    show_status_line();
    return plan.writes.size();
}

void DebugControl::on_btn_snapshot_save_clicked()
{
    const std::optional<IoSnapshot> snapshot = take_snapshot();
    if (!snapshot) {
        MessageBoxes::critical(this, tr("Error"), tr("Error while getting values from Orvo"));
        return;
    }
    const QString suggested = QStringLiteral("%1-%2.json")
                                  .arg(controller_name(), snapshot->time().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = tr("Save snapshot");
    request.purpose = QStringLiteral("snapshots");
    request.start_path = suggested;
    request.filter = tr("I/O snapshots (*.json)");
    request.suffix = QStringLiteral("json");
    const QString path = FileDialogs::ask(this, request);
    if (path.isEmpty())
        return;
    try {
        snapshot->save(path);
    } catch (const SnapshotError &e) {
        MessageBoxes::critical(this, tr("Error"), e.text());
    }
}

void DebugControl::on_btn_snapshot_compare_clicked()
{
    FileDialogs::Request request;
    request.title = tr("Compare snapshot");
    request.purpose = QStringLiteral("snapshots");
    request.filter = tr("I/O snapshots (*.json);;All files (*)");
    const QString path = FileDialogs::ask(this, request);
    if (path.isEmpty())
        return;
    try {
        auto *compare = new SnapshotCompare(this, IoSnapshot::load(path), path, QWidget::window());
        compare->compare_with_live();
        compare->show();
    } catch (const SnapshotError &e) {
        MessageBoxes::critical(this, tr("Error"), e.text());
    }
}

void DebugControl::cleanup()
{
    // First, so that the trend's last line says why it ends.
    keep_or_close_trend();
    close_watch_table();
    ui_->cbx_write->setChecked(false);
    ui_->cbx_refresh->setChecked(false);
    stop_reader();
    for (int position : windows_.keys())
        destroy_device(position);
}

// ------------------------------------------------------------------ trend

void DebugControl::trend_gap(TrendBuffer::Gap why)
{
    if (trend_ && trend_->has_traces() && !trend_->fast_tracing())
        trend_->take_gap(QDateTime::currentMSecsSinceEpoch(), why);
}

// The history a trend window shows on screen outlives the watch mode and the connection: it
// stays, read-only, until the user closes it, exported or not. Any recording ends with a line
// that says why. A trend the user had closed, or one without values, goes with the panel.
void DebugControl::keep_or_close_trend()
{
    if (!trend_)
        return;
    TrendWindow *trend = trend_;
    trend_ = nullptr;
    trend->disconnect(this);
    trend->end_connection(QDateTime::currentMSecsSinceEpoch());
    if (!trend->isVisible() || trend->buffer().sample_count() == 0) {
        trend->close();
        delete trend;
        return;
    }
    // A window of the main window's, so that it closes with the program.
    const QPoint at = trend->pos();
    trend->setParent(QWidget::window(), trend->windowFlags() | Qt::Window);
    trend->setAttribute(Qt::WA_DeleteOnClose, true);
    trend->move(at);
    trend->show();
}

TrendWindow *DebugControl::trend_window() const
{
    return trend_;
}

TrendWindow *DebugControl::open_trend()
{
    if (!trend_) {
        trend_ = new TrendWindow;
        trend_->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(trend_, &TrendWindow::trace_requested, this, &DebugControl::add_to_trend);
        trend_->set_setup_resolver([this](const TraceSetup::Io &io) { return trend_setup_io(io); });
        offer_fast_trace();
    }
    if (!trend_->isVisible()) {
        trend_->setWindowFlag(Qt::WindowStaysOnTopHint, ui_->cbx_stay_on_top->isChecked());
        trend_->show();
    }
    return trend_;
}

// Where an IO of a device stands now and how its row shows it; both null when the device has
// no such IO (any more) or no window.
TrendBuffer::Source DebugControl::trend_source(int position, const QString &name) const
{
    int found = -1;
    const IoEntry *entry = inputs_.find(name, &found);
    if (!entry)
        entry = outputs_.find(name, &found);
    const DebugIos *window = windows_.value(position);
    const RowSettings *row = window ? window->settings_of(name) : nullptr;
    if (!entry || found != position || !row)
        return {};
    return {entry, row};
}

// An IO of a loaded trace setup, found by its name on whichever device has it now, its row
// switched to the setup's format where it can show that.
std::optional<std::pair<int, TrendBuffer::Source>> DebugControl::trend_setup_io(const TraceSetup::Io &io)
{
    int position = -1;
    if (!inputs_.find(io.name, &position) && !outputs_.find(io.name, &position))
        return std::nullopt;
    DebugIos *window = windows_.value(position);
    const RowSettings *row = window ? window->settings_of(io.name) : nullptr;
    if (!row)
        return std::nullopt;
    if (row->format != io.format && ValueCodec::format_allowed(*row, io.format))
        window->choose(io.name, ValueCodec::format_choice(io.format), true);
    return std::make_pair(position, trend_source(position, io.name));
}

bool DebugControl::add_to_trend(int position, const QString &name)
{
    const TrendBuffer::Source source = trend_source(position, name);
    if (!source.entry) {
        MessageBoxes::warning(this, tr("Warning"), tr("Device %1 has no I/O '%2'.").arg(position).arg(name));
        return false;
    }
    return open_trend()->add_trace(position, *source.entry, *source.row);
}

// The values this pass read, with the settings their rows show them in; no call of its own.
void DebugControl::feed_trend(const ProcessImage &image)
{
    trend_->take_pass(QDateTime::currentMSecsSinceEpoch(), image,
                      [this](int position, const QString &name) { return trend_source(position, name); });
}

// The controller's image server, reached where the service is: the controller's own address,
// this computer when the service listens on a local socket, or a forward of its own through the
// SSH tunnel, opened when the fast trace starts and closed with it.
void DebugControl::offer_fast_trace()
{
    if (cm().simulating()) {
        trend_->set_fast_trace_target(std::nullopt, tr("The simulator has no image server to read from."));
        return;
    }
    const OrvoSettings record = cm().settings();
    FastTraceReader::Target target;
    target.host = record.is_unix_socket() ? QStringLiteral("127.0.0.1") : record.address;
    target.port = settings().value(QStringLiteral("trend/image_server_port"), ImageServerClient::DEFAULT_PORT).toInt();
    target.timeout_ms = std::clamp(record.timeout, 1, 60) * 1000;
    if (record.ssh_use_tunnel && !record.is_unix_socket())
        target.open = tunnel_forward_opener(target.port);
    trend_->set_fast_trace_target(target);
}

FastTraceReader::Target::Opener DebugControl::tunnel_forward_opener(int remote_port)
{
    return [manager = &cm(), remote_port](int timeout_ms, const std::atomic<bool> &cancelled) {
        try {
            return manager->open_tunnel_forward(remote_port, std::chrono::milliseconds(timeout_ms), &cancelled);
        } catch (const std::runtime_error &e) {
            throw ImageServerError(cancelled.load() ? ImageServerError::Kind::Cancelled : ImageServerError::Kind::Unreachable,
                                   e.what());
        }
    };
}

void DebugControl::on_btn_trend_clicked()
{
    open_trend()->raise();
}

// ------------------------------------------------------------------ watch table

WatchTableWindow *DebugControl::watch_table() const
{
    return watch_table_;
}

WatchTableWindow *DebugControl::open_watch_table()
{
    if (!watch_table_) {
        watch_table_ = new WatchTableWindow(QWidget::window());
        watch_table_->setWindowFlag(Qt::Window);
        watch_table_->set_configuration(devices_, inputs_, outputs_);
        connect(watch_table_, &WatchTableWindow::write_requested, this, &DebugControl::write_from_watch_table);
        watch_table_->restore(WatchSession::load(settings(), watch_session_key()));
        if (watch_table_->list_count() == 0)
            watch_table_->new_list();
        if (last_image_)
            watch_table_->take_pass(*last_image_, last_read_ms_);
    }
    if (!watch_table_->isVisible()) {
        watch_table_->setWindowFlag(Qt::WindowStaysOnTopHint, ui_->cbx_stay_on_top->isChecked());
        watch_table_->show();
    }
    return watch_table_;
}

// The lists a connection had open come back with it, and the table too when it was open.
void DebugControl::reopen_watch_table()
{
    if (WatchSession::load(settings(), watch_session_key()).open)
        open_watch_table();
}

void DebugControl::close_watch_table()
{
    if (!watch_table_)
        return;
    watch_table_->session().save(settings(), watch_session_key());
    watch_table_->disconnect(this);
    delete watch_table_;
}

QString DebugControl::watch_session_key() const
{
    // A simulated controller has no saved connection; its Lumexa file stands for it.
    if (cm().simulating())
        return WatchSession::key(QStringLiteral("simulator:") + controller_name());
    const OrvoSettings record = cm().settings();
    return WatchSession::key(record.internal_id.isEmpty() ? QStringLiteral("%1:%2").arg(record.address).arg(record.port)
                                                          : record.internal_id);
}

void DebugControl::add_to_watch_table(int position, const QString &name)
{
    WatchTableWindow *table = open_watch_table();
    table->add_io(position, name);
    table->raise();
}

bool DebugControl::skips_window(const DebugIos &window) const
{
    return watch_table_ && watch_table_->isVisible() && !window.isVisible();
}

// An output the user changed in a closed window is still written with the others.
void DebugControl::keep_local_changes(DebugIos &window, const IoList &entries, bool write, WriteBatch &batch)
{
    for (const IoEntry &entry : entries)
        keeps_local_change(window, entry, write, batch);
}

void DebugControl::catch_up(int position)
{
    DebugIos *window = windows_.value(position);
    if (!window || !last_image_ || !behind_.remove(position))
        return;
    WriteBatch unused;
    show_device(*window, inputs_.entries(position), *last_image_, false, false, unused);
    show_device(*window, outputs_.entries(position), *last_image_, true, false, unused);
}

void DebugControl::feed_watch_table(const ProcessImage &image)
{
    last_image_ = image;
    if (watch_table_)
        values_read_ += watch_table_->take_pass(image, last_read_ms_);
}

// A value typed into the table goes the way of the IO windows' writes, refusals included.
void DebugControl::write_from_watch_table(const QString &io, const QVariant &value)
{
    int position = -1;
    if (!outputs_.find(io, &position)) {
        watch_table_->set_write_result(io, false);
        return;
    }
    if (!writing_permitted()) {
        watch_table_->set_write_result(io, false);
        MessageBoxes::warning(watch_table_, tr("Warning"), tr("Writing outputs needs access level 3 or the running simulator."));
        return;
    }
    WriteBatch batch;
    batch.add(position, io, value);
    const std::optional<QVector<WriteBatch::Result>> results = send_writes(batch);
    if (!results) {
        watch_table_->set_write_result(io, false);
        return;
    }
    take_write_results(batch, *results);
    report_write_errors(*results);
    if (watch_table_)
        watch_table_->set_write_result(io, results->value(0).ok);
    show_status_line();
}

void DebugControl::on_btn_watch_table_clicked()
{
    if (!devices_.isEmpty())
        open_watch_table()->raise();
}
