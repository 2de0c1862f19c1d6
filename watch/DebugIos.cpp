#include "watch/DebugIos.h"

#include "connection/ConnectionManager.h"
#include "watch/TrendDrag.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_win_debugios.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QValidator>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lc, "debugios")

// Keeps what the user types within what the row can hold: a text within the IO's length in
// bytes of UTF-8, so that what arrives is what was typed; a pattern or float within its format.
class RowTextValidator final : public QValidator {
public:
    using QValidator::QValidator;
    void set_row(const RowSettings &row) { row_ = row; }
    State validate(QString &input, int &) const override
    {
        switch (ValueCodec::check_text(row_, input)) {
        case TextCheck::Invalid: return Invalid;
        case TextCheck::Intermediate: return Intermediate;
        case TextCheck::Acceptable: break;
        }
        return Acceptable;
    }

private:
    RowSettings row_;
};

const QString CHANGED_STYLE = QStringLiteral("background-color: yellow;");
// A refused write is not a pending one: it waits for the user, not for the next pass.
const QString REFUSED_STYLE = QStringLiteral("background-color: #ffb0b0;");
// Old values are greyed by palette: a style sheet on each of thousands of widgets would cost as
// much as a pass again, twice per outage.
void set_grey(QWidget *widget, bool grey)
{
    if (!grey) {
        widget->setPalette(QPalette());  // back to what it inherits
        return;
    }
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, Qt::gray);
    widget->setPalette(palette);
}
const QString NEW_ROW_STYLE = QStringLiteral("background-color: red;");
const QString HIGHLIGHT_STYLE = QStringLiteral("background-color: #9fd7ff;");

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Lets a row's name label be dragged onto the trend window.
class IoDragSource final : public QObject {
public:
    IoDragSource(QLabel *label, int position) : QObject(label), position_(position) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = static_cast<QLabel *>(watched);
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            pressed_at_ = static_cast<QMouseEvent *>(event)->pos();
        if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
            && (static_cast<QMouseEvent *>(event)->pos() - pressed_at_).manhattanLength() >= QApplication::startDragDistance()) {
            auto *mime = new QMimeData;
            mime->setData(QLatin1String(TrendDrag::MIME_TYPE), TrendDrag::encode(position_, label->objectName()));
            mime->setText(label->objectName());
            auto *drag = new QDrag(label);
            drag->setMimeData(mime);
            drag->exec(Qt::CopyAction);
            return true;
        }
        return false;
    }

private:
    int position_;
    QPoint pressed_at_;
};
// An input's bit: shown at full contrast like an output's (a disabled box greys its tick out),
// but neither a click nor a key changes it. Its context menu still opens.
class ReadOnlyCheck final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace

DebugIos::DebugIos(int position, const QString &name, const IoList &inputs, const IoList &outputs, QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::win_debugios>()), position_(position), name_(name),
      device_length_(::device_length(inputs, outputs))
{
    ui_->setupUi(this);
    check_boxes_ = new QButtonGroup(this);
    check_boxes_->setExclusive(false);
    highlights_ = new QTimer(this);
    highlights_->setInterval(HIGHLIGHT_MS / 4);
    connect(highlights_, &QTimer::timeout, this, &DebugIos::end_highlights);
    lasting_ = new ElidedLabel(this);
    lasting_->setObjectName(QStringLiteral("lbl_lasting"));
    lasting_->hide();
    ui_->stat_bar->addWidget(lasting_, 1);
    setWindowTitle(QStringLiteral("%1 - %2").arg(position).arg(name));
    // A simulator plays the hardware, so its inputs are the control program's outputs: the panes
    // are named from the side of the program that the user is testing.
    const QString title = cm().simulating() ? tr("{0}: Program outputs | Program inputs") : ui_->gb_io->title();
    ui_->gb_io->setTitle(QString(title).replace(QStringLiteral("{0}"), name));
    build_rows(ui_->form_inp, inputs, false);
    build_rows(ui_->form_out, outputs, true);
    label_style_ = NEW_ROW_STYLE;
    has_saved_place_ = restoreGeometry(cm().settings().debug_geos.value(position));
    if (!has_saved_place_)
        fit_width_to_rows();
}

// Without a saved geometry the window opens wide enough for both panes to show their rows
// whole: a name cut short, or a pane that must be scrolled sideways at first sight, hides
// which IO a value belongs to.
void DebugIos::fit_width_to_rows()
{
    const int need = std::max(pane_width_needed(*ui_->sca_inp), pane_width_needed(*ui_->sca_out));
    // The splitter shares its width equally, so each pane asks for the wider one's need.
    ui_->sca_inp->setMinimumWidth(need);
    ui_->sca_out->setMinimumWidth(need);
    // Once the window is built, the layouts on the way up keep the minimum sizes they knew
    // until the event loop tells them; here they must know at once.
    for (QWidget *w = ui_->splitter; !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
    layout()->invalidate();
    const int wanted = minimumSizeHint().width();
    // Only for this first size: the user may still make the window narrower.
    ui_->sca_inp->setMinimumWidth(0);
    ui_->sca_out->setMinimumWidth(0);
    if (wanted > width())
        resize(wanted, height());
}

int DebugIos::pane_width_needed(const QScrollArea &pane)
{
    // Room for the vertical scroll bar too: a long list of rows takes it from the rows otherwise.
    const int scroll_bar = pane.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane.verticalScrollBar());
    return pane.widget()->minimumSizeHint().width() + 2 * pane.frameWidth() + scroll_bar;
}

DebugIos::~DebugIos() = default;

QStatusBar *DebugIos::stat_bar() const
{
    return ui_->stat_bar;
}

const RowSettings *DebugIos::settings_of(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    return it == rows_.constEnd() ? nullptr : &it->settings;
}

bool DebugIos::update_ios(const IoList &inputs, const IoList &outputs)
{
    if (::device_length(inputs, outputs) != device_length_)
        return false;
    build_rows(ui_->form_inp, inputs, false);
    build_rows(ui_->form_out, outputs, true);
    return true;
}

// ------------------------------------------------------------------ rows

void DebugIos::build_rows(QFormLayout *form, const IoList &entries, bool output)
{
    const QMap<QString, QString> formats = cm().settings().debug_formats;
    QSet<QString> wanted;
    for (const IoEntry &entry : entries)
        wanted.insert(entry.name);
    for (const QString &name : rows_.keys())
        if (rows_.value(name).output == output && !wanted.contains(name))
            remove_row(name);

    int index = 0;
    for (const IoEntry &entry : entries) {
        auto it = rows_.find(entry.name);
        if (it == rows_.end() || !it->settings.matches(entry)) {
            if (it != rows_.end()) {
                qCDebug(lc, "Destroy property changed IO '%s'", qUtf8Printable(entry.name));
                remove_row(entry.name);
            }
            make_row(form, index, entry, output, formats.value(entry.name));
        }
        ++index;
    }
    const int half = ui_->splitter->width() / 2;
    ui_->splitter->setSizes({half, half});
}

void DebugIos::make_row(QFormLayout *form, int index, const IoEntry &entry, bool output, const QString &format_key)
{
    Row row;
    row.settings = RowSettings::from_entry(entry);
    ValueCodec::restore_format(row.settings, format_key);
    row.output = output;
    row.label = new QLabel();
    PlainText::set_label(*row.label, entry.name);  // the controller's IO name
    row.label->setObjectName(entry.name);
    row.new_row = !label_style_.isEmpty();
    row.label->setStyleSheet(label_style_);
    new IoDragSource(row.label, position_);
    row.widget = make_value_widget(entry.name, row.settings, output);
    row.label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row.label, &QWidget::customContextMenuRequested, this,
            [this, label = row.label, name = entry.name](const QPoint &at) { show_menu(name, label->mapToGlobal(at)); });
    apply_text_format(row);
    // The value stands in the right-aligned label column, the name beside it.
    form->insertRow(index, row.widget, row.label);
    rows_.insert(entry.name, row);
}

QWidget *DebugIos::make_value_widget(const QString &io_name, const RowSettings &settings, bool output)
{
    QWidget *widget = nullptr;
    switch (settings.kind()) {
    case WidgetKind::CheckBox: {
        auto *box = new QCheckBox;
        check_boxes_->addButton(box);
        if (output) {
            connect(box, &QCheckBox::toggled, this, [this, io_name] { update_colour(io_name); });
        } else {
            box->installEventFilter(new ReadOnlyCheck(box));
            box->setFocusPolicy(Qt::NoFocus);
        }
        widget = box;
        break;
    }
    case WidgetKind::LineEdit: {
        auto *edit = new QLineEdit;
        edit->setReadOnly(!output);
        if (output) {
            edit->setValidator(new RowTextValidator(edit));
            connect(edit, &QLineEdit::textChanged, this, [this, io_name] { update_colour(io_name); });
        }
        widget = edit;
        break;
    }
    case WidgetKind::SpinBox: {
        auto *spin = new QDoubleSpinBox;
        spin->setDecimals(0);
        const auto [low, high] = settings.range();
        spin->setRange(static_cast<double>(low), static_cast<double>(high));
        spin->setReadOnly(!output);
        if (!output)
            spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        if (output)
            connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, io_name] { update_colour(io_name); });
        widget = spin;
        break;
    }
    }
    widget->setObjectName(io_name);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, widget, io_name](const QPoint &at) { show_menu(io_name, widget->mapToGlobal(at)); });
    return widget;
}

// A format change between a spin box and a line edit gives the row a new value widget in the
// old one's place; name, colours and menu stay.
void DebugIos::replace_value_widget(const QString &io_name, Row &row)
{
    QFormLayout *form = row.output ? ui_->form_out : ui_->form_inp;
    int index = -1;
    QFormLayout::ItemRole role = QFormLayout::LabelRole;
    form->getWidgetPosition(row.widget, &index, &role);
    QWidget *old = row.widget;
    form->removeWidget(old);
    disconnect(old, nullptr, this, nullptr);
    old->setObjectName(QString());
    old->hide();
    old->deleteLater();  // its menu may be what asked for the change
    row.widget = make_value_widget(io_name, row.settings, row.output);
    form->setWidget(index, role, row.widget);
    if (row.hidden)
        row.widget->hide();
    row.marked = false;
    apply_value_style(row);
    if (row.stale)
        set_grey(row.widget, true);
}

// Wide enough for what the row's bytes can hold in its display kind: as many characters as
// bytes as text, the longest number as a number; long byte strings scroll inside the field.
int DebugIos::text_field_width(const QLineEdit &edit, const RowSettings &settings)
{
    constexpr int LONGEST = 24;
    const int n = settings.byte_length;
    const int digits = static_cast<int>(std::ceil(n * 8 * std::log10(2.0))) + 1;  // with a sign
    int characters = std::min(settings.struct_type == QLatin1String("text") ? n : digits, LONGEST);
    if (settings.formatted()) {
        // Up to 4 bytes in binary show whole (8 digits and a separator a byte), longer ones scroll.
        switch (settings.format) {
        case DisplayFormat::Decimal: break;
        case DisplayFormat::Hexadecimal: characters = std::min(2 + 2 * n, LONGEST); break;
        case DisplayFormat::Binary: characters = std::min(1 + 9 * n, 1 + 9 * 4); break;
        case DisplayFormat::Float: characters = n == 4 ? 15 : LONGEST; break;
        }
    }
    const QFontMetrics metrics = edit.fontMetrics();
    // Qt sizes a line edit for 17 characters plus its frame and margins: keep those, change the text.
    const int frame = edit.sizeHint().width() - metrics.horizontalAdvance(QString(17, QLatin1Char('x')));
    return frame + metrics.horizontalAdvance(QString(characters, QLatin1Char('0')));
}

void DebugIos::remove_row(const QString &io_name)
{
    const Row row = rows_.take(io_name);
    auto *form = row.output ? ui_->form_out : ui_->form_inp;
    form->removeRow(row.widget);  // deletes both widgets of the row
}

// ------------------------------------------------------------------ values

// The row's kind decides its widget's class, so no run-time cast is needed on this busy path.
QVariant DebugIos::widget_value(const Row &row) const
{
    switch (row.settings.kind()) {
    case WidgetKind::CheckBox: return static_cast<QCheckBox *>(row.widget)->isChecked();
    case WidgetKind::SpinBox: return static_cast<qint64>(static_cast<QDoubleSpinBox *>(row.widget)->value());
    case WidgetKind::LineEdit: break;
    }
    return static_cast<QLineEdit *>(row.widget)->text();
}

void DebugIos::show_in_widget(Row &row, const QVariant &shown)
{
    switch (row.settings.kind()) {
    case WidgetKind::CheckBox: static_cast<QCheckBox *>(row.widget)->setChecked(shown.toBool()); return;
    case WidgetKind::SpinBox: static_cast<QDoubleSpinBox *>(row.widget)->setValue(static_cast<double>(shown.toLongLong())); return;
    case WidgetKind::LineEdit: break;
    }
    static_cast<QLineEdit *>(row.widget)->setText(shown.toString());
}

std::pair<QVariant, QVariant> DebugIos::get_value(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    if (it == rows_.constEnd())
        return {};
    QString log;
    auto pair = ValueCodec::read_back(it->settings, widget_value(*it), &log);
    // Every pass reads a changed output back: say it once per text, not five times a second.
    if (!log.isEmpty() && log != it->conversion_log)
        qCWarning(lc, "%s", qUtf8Printable(log));
    it->conversion_log = log;
    return pair;
}

bool DebugIos::set_value(const QString &io_name, const QVariant &value)
{
    auto it = rows_.find(io_name);
    if (it == rows_.end())
        return false;
    // Every pass offers every row its value again; a row that already shows it is left alone.
    if (!it->marked && it->last_image.isValid() && it->last_image == value)
        return false;
    const bool changed = it->last_image.isValid() && it->last_image != value;
    if (changed) {
        it->highlight_until = now_ms() + HIGHLIGHT_MS;
        set_label_style(*it);
        if (!highlights_->isActive())
            highlights_->start();
    }
    const ValueCodec::Shown shown = ValueCodec::show(it->settings, value, io_name);
    if (shown.text_failed) {
        apply_text_format(*it);
        MessageBoxes::warning(this, tr("Cannot use text format."), shown.warning);
    }
    if (shown.value.isValid()) {
        it->last_image = value;
        const QScopedValueRollback<bool> showing(showing_, true);
        show_in_widget(*it, shown.value);
    }
    // The widget only reports a change of its own value; a new last value alone changes the colour too.
    update_colour(io_name);
    return changed;
}

void DebugIos::apply_filter(const IoFilter &filter, qint64 now)
{
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        const bool hide = !filter.accepts(it.key(), now);
        if (hide == it->hidden)
            continue;  // showing or hiding a widget re-lays the pane out: only on a change
        it->hidden = hide;
        it->label->setVisible(!hide);
        it->widget->setVisible(!hide);
    }
}

bool DebugIos::row_shown(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    return it != rows_.constEnd() && !it->hidden;
}

bool DebugIos::row_highlighted(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    return it != rows_.constEnd() && it->highlight_until > 0;
}

// The red mark of a new row outlasts the brief light of a change.
void DebugIos::set_label_style(Row &row)
{
    const QString &style = row.highlight_until > 0 ? HIGHLIGHT_STYLE : row.new_row ? NEW_ROW_STYLE : QString();
    if (row.label->styleSheet() != style)
        row.label->setStyleSheet(style);
}

void DebugIos::end_highlights()
{
    const qint64 now = now_ms();
    bool lit = false;
    for (Row &row : rows_) {
        if (row.highlight_until == 0)
            continue;
        if (row.highlight_until <= now) {
            row.highlight_until = 0;
            set_label_style(row);
        } else {
            lit = true;
        }
    }
    if (!lit)
        highlights_->stop();
}

bool DebugIos::may_be_changed(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    return it == rows_.constEnd() || it->marked;
}

void DebugIos::update_colour(const QString &io_name)
{
    if (showing_)
        return;  // set_value evaluates the colour once the value is in
    auto it = rows_.find(io_name);
    if (it == rows_.end() || !it->output)
        return;
    set_marked(*it, ValueCodec::differs(it->settings, widget_value(*it)));
}

// A line edit follows its row's display kind: its length limit and its width.
void DebugIos::apply_text_format(const Row &row)
{
    auto *edit = qobject_cast<QLineEdit *>(row.widget);
    if (!edit)
        return;
    edit->setFixedWidth(text_field_width(*edit, row.settings));
    if (auto *validator = dynamic_cast<RowTextValidator *>(const_cast<QValidator *>(edit->validator())))
        validator->set_row(row.settings);
}

void DebugIos::set_marked(Row &row, bool marked)
{
    row.marked = marked;
    apply_value_style(row);
}

void DebugIos::apply_value_style(Row &row)
{
    const QString &style = !row.refusal.isEmpty() ? REFUSED_STYLE : row.marked ? CHANGED_STYLE : QString();
    // Setting a style sheet, even the same one, re-polishes the widget: only on a change.
    if (row.widget->styleSheet() != style)
        row.widget->setStyleSheet(style);
}

void DebugIos::set_stale(std::optional<qint64> read_at, qint64 now)
{
    if (!read_at && !stale_)
        return;  // the usual pass: nothing was stale
    stale_ = read_at.has_value();
    QString tip;
    if (read_at) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(*read_at);
        tip = tr("Read at %1, %n s ago. No newer value has arrived since.", nullptr, int((now - *read_at) / 1000))
                  .arg(QLocale().toString(at.time(), QLocale::LongFormat));
    }
    for (Row &row : rows_) {
        // A user's edit is no old reading; a refused one keeps its reason as its tip.
        const bool stale = read_at && !row.marked && row.refusal.isEmpty();
        if (stale)
            row.widget->setToolTip(tip);
        else if (row.stale)
            row.widget->setToolTip(QString());
        if (stale == row.stale)
            continue;
        row.stale = stale;
        set_grey(row.widget, stale);
    }
}

bool DebugIos::row_stale(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    return it != rows_.constEnd() && it->stale;
}

void DebugIos::set_refusals(const QHash<QString, QString> &reasons)
{
    if (reasons.isEmpty() && refused_rows_ == 0)
        return;  // the usual pass
    refused_rows_ = 0;
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        const QString reason = it->output ? reasons.value(it.key()) : QString();
        refused_rows_ += reason.isEmpty() ? 0 : 1;
        if (reason == it->refusal)
            continue;
        it->refusal = reason;
        it->widget->setToolTip(PlainText::wrapping_tool_tip(reason));
        apply_value_style(*it);
    }
}

bool DebugIos::row_refused(const QString &io_name) const
{
    auto it = rows_.constFind(io_name);
    return it != rows_.constEnd() && !it->refusal.isEmpty();
}

void DebugIos::show_lasting_message(const QString &text)
{
    lasting_->set_full_text(text);
    lasting_->setVisible(!text.isEmpty());
}

QString DebugIos::lasting_message() const
{
    return lasting_->full_text();
}

void DebugIos::reset_label_colors()
{
    for (Row &row : rows_) {
        row.new_row = false;
        set_label_style(row);
    }
}

void DebugIos::reset_change_value_colors(const QString &io_name)
{
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (!it->output || (!io_name.isEmpty() && it.key() != io_name))
            continue;
        const auto [current, last] = get_value(it.key());
        set_marked(*it, current != last);
    }
}

// ------------------------------------------------------------------ context menu

void DebugIos::choose(const QString &io_name, MenuChoice choice, bool checked)
{
    auto it = rows_.find(io_name);
    if (it == rows_.end())
        return;
    // A formatted text that means no value: the value last shown is what the new settings show.
    const auto [typed, last] = get_value(io_name);
    const QVariant current = typed.isValid() ? typed : last;
    if (choice == MenuChoice::ResetCounter) {
        try {
            cm().call_remote_function(QStringLiteral("ps_reset_counter"), {io_name}, {}, true);
        } catch (const std::exception &e) {
            qCCritical(lc, "Cannot reset counter %s: %s", qUtf8Printable(io_name), e.what());
            MessageBoxes::critical(this, tr("Error"), tr("Cannot reset counter value."));
        }
    }
    const WidgetKind kind = it->settings.kind();
    ValueCodec::apply(it->settings, choice, checked);
    if (it->settings.kind() != kind)
        replace_value_widget(io_name, *it);
    apply_text_format(*it);
    // A wider format (binary) widens the window, so the names beside the values stay in view.
    fit_width_to_rows();
    remember_format(io_name, it->settings);
    it->last_image = QVariant();  // the same bytes now show differently
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(it->widget)) {
        const auto [low, high] = it->settings.range();
        spin->setRange(static_cast<double>(low), static_cast<double>(high));
    }
    set_value(io_name, current);
}

// The record of the connection keeps every row's format but decimal, for the next window of
// the same IO; the record stays bounded, so an IO may find it full and stay unremembered.
void DebugIos::remember_format(const QString &io_name, const RowSettings &settings)
{
    const QString key = ValueCodec::format_key(settings);
    if (cm().settings().debug_formats.value(io_name) == key)
        return;
    bool kept = true;
    cm().update_settings([&](OrvoSettings &record) { kept = record.remember_debug_format(io_name, key); });
    if (!kept)
        qCDebug(lc, "Too many formats remembered, the format of '%s' is not", qUtf8Printable(io_name));
}

void DebugIos::show_menu(const QString &io_name, const QPoint &global_position)
{
    auto it = rows_.constFind(io_name);
    if (it == rows_.constEnd())
        return;
    const RowSettings &settings = it->settings;
    const MenuLayout layout = ValueCodec::menu(settings);
    QMenu menu(this);
    QMap<QAction *, MenuChoice> choices;
    auto add = [&](const QString &text, MenuChoice choice, bool checkable = false, bool checked = false) {
        QAction *action = menu.addAction(text);
        action->setCheckable(checkable);
        action->setChecked(checked);
        choices.insert(action, choice);
        return action;
    };
    if (layout.reset_counter) {
        add(tr("Reset counter"), MenuChoice::ResetCounter);
        menu.addSeparator();
    }
    if (layout.switching_cycles) {
        bool failed = false;
        QVariant answer;
        try {
            answer = cm().call_remote_function(QStringLiteral("ps_switching_cycles"), {io_name}, {}, true);
        } catch (const std::exception &e) {
            // The menu says the counts could not be read; the log says why.
            qCWarning(lc, "Cannot read the switching cycles of %s: %s", qUtf8Printable(io_name), e.what());
            failed = true;
        }
        for (const QString &text : ValueCodec::switching_cycle_texts(answer, failed))
            add(text, MenuChoice::Counter);
        menu.addSeparator();
    }
    if (layout.text_number) {
        add(tr("As text"), MenuChoice::AsText);
        add(tr("As number"), MenuChoice::AsNumber);
        menu.addSeparator();
    }
    if (layout.sign)
        add(tr("Signed"), MenuChoice::Signed, true, settings.is_signed);
    if (layout.big_endian)
        add(tr("Big-endian"), MenuChoice::BigEndian, true, settings.big_endian);
    if (layout.swap_words)
        add(tr("Swap word order"), MenuChoice::SwapWordOrder, true, settings.word_order == QLatin1String("big"));
    if (!layout.formats.isEmpty()) {
        menu.addSeparator();
        auto *formats = new QActionGroup(&menu);
        for (DisplayFormat format : layout.formats)
            formats->addAction(add(format_name(format), ValueCodec::format_choice(format), true, layout.format == format));
    }

    if (!menu.isEmpty())
        menu.addSeparator();
    QAction *watch = menu.addAction(tr("Add to watch table"));
    QAction *trend = menu.addAction(tr("Add to trend"));
    trend->setEnabled(layout.add_to_trend);

    QAction *picked = menu.exec(global_position);
    if (picked == trend)
        emit trend_requested(position_, io_name);
    else if (picked == watch)
        emit watch_requested(position_, io_name);
    else if (picked)
        choose(io_name, choices.value(picked), picked->isChecked());
}

QString DebugIos::format_name(DisplayFormat format)
{
    switch (format) {
    case DisplayFormat::Decimal: break;
    case DisplayFormat::Hexadecimal: return tr("&Hexadecimal");
    case DisplayFormat::Binary: return tr("&Binary");
    case DisplayFormat::Float: return tr("&Float");
    }
    return tr("&Decimal");
}

void DebugIos::closeEvent(QCloseEvent *event)
{
    const QByteArray geometry = saveGeometry();
    cm().update_settings([&](OrvoSettings &record) { record.debug_geos.insert(position_, geometry); });
    emit device_closed(position_);
    QMainWindow::closeEvent(event);
}
