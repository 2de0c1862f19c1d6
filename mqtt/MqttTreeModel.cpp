/*
 * Keeps a two-level item model of controllers and their IOs, fed with value batches from an
 * MqttSession. apply() writes values into each controller's vector of IOs and recomputes rates,
 * but only records which controllers changed. flush_changes(), run when the session hands a batch
 * on, then inserts the new IO rows and emits dataChanged, so a view sees each batch once. A
 * controller's `shown` count separates the rows views already know from the rows appended since
 * the last flush, and index(), rowCount() and find() never go past it. Controllers and IOs are
 * found through hashes keyed by base topic and IO name, which set_bases() rebuilds.
 */
#include "mqtt/MqttTreeModel.h"

#include "mqtt/MqttIoFormat.h"
#include "mqtt/MqttTopic.h"

#include "connection/PlainTextTip.h"

#include <QBrush>
#include <QHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

// Internal ids: 0 for a controller's row, controller + 1 for its IOs' rows.
constexpr quintptr CONTROLLER_ID = 0;

}  // namespace

MqttTreeModel::MqttTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void MqttTreeModel::follow(MqttSession *session)
{
    // Each slice is stamped with the current wall-clock time, and the rate windows are measured
    // against that time.
    connect(session, &MqttSession::values_arrived, this,
            [this](const QVector<MqttValue> &values) { apply(values, QDateTime::currentMSecsSinceEpoch()); });
    // Views hear of a batch only here, once the session has handed on all of its slices.
    connect(session, &MqttSession::batch_handed_on, this, &MqttTreeModel::flush_changes);
    // Only Connected and Connecting keep values current; any other state marks every value stale.
    connect(session, &MqttSession::status_changed, this, [this](const MqttClient::Status &status) {
        if (status.state != MqttClient::State::Connected && status.state != MqttClient::State::Connecting)
            set_stale();
    });
}

void MqttTreeModel::set_bases(const QStringList &bases)
{
    // A full reset is used because controllers can be added, removed and reordered in one call. A
    // controller that stays keeps its IOs, rates, description and formats because it is matched by
    // base topic.
    beginResetModel();
    QVector<Controller> kept;
    for (const QString &base : bases) {
        auto old = std::find_if(controllers_.begin(), controllers_.end(), [&](const Controller &c) { return c.base == base; });
        if (old != controllers_.end()) {
            kept.push_back(*old);
        } else {
            Controller controller;
            controller.base = base;
            kept.push_back(controller);
        }
    }
    controllers_ = kept;
    // Views re-read everything after a reset, so IOs that apply() appended since the last flush
    // count as shown from here on.
    for (Controller &controller : controllers_)
        controller.shown = controller.ios.size();
    // Pending flags are dropped because the reset already tells views everything. changed_ must
    // stay the same size as controllers_, since flush_changes() indexes it by controller row.
    changed_.fill(false, controllers_.size());
    // Rows change with the new order, so the base-to-row lookup is rebuilt rather than patched.
    controller_of_.clear();
    for (int c = 0; c < controllers_.size(); ++c)
        controller_of_.insert(controllers_[c].base, c);
    endResetModel();
}

void MqttTreeModel::apply(const QVector<MqttValue> &values, qint64 now_ms)
{
    QVector<bool> touched(controllers_.size(), false);
    for (const MqttValue &value : values) {
        // Values of base topics that are not listed are skipped.
        const int c = controller_of_.value(value.topic.base, -1);
        if (c < 0)
            continue;
        Controller &controller = controllers_[c];
        int row = controller.row_of.value(value.topic.io, -1);
        if (row < 0) {
            // A new IO: its row is announced with the batch's other changes (flush_changes).
            row = controller.ios.size();
            Io io;
            io.name = value.topic.io;
            io.window_start_ms = now_ms;
            // Starting the window at count - 1 lets the first message count toward the first rate.
            // For example, an IO arriving with count 1 starts with window_count 0. The check keeps
            // a count of 0 from being decremented below zero.
            io.window_count = value.count > 0 ? value.count - 1 : 0;
            controller.row_of.insert(io.name, row);
            controller.ios.push_back(io);
        }
        Io &io = controller.ios[row];
        // A later value for the same IO overwrites an earlier one, so only the last value of a
        // slice reaches the view.
        io.payload = value.payload;
        // The display text is built once here rather than in data(), so painting never reformats
        // payloads.
        io.text = MqttTopicRules::payload_text(value.payload, value.full_size);
        io.full_size = value.full_size;
        io.received_ms = value.received_ms;
        io.kind = value.topic.kind;
        io.stale = false;
        io.count = value.count;
        touched[c] = true;
    }
    // Rates over the last window, for every IO (also those that went quiet).
    for (int c = 0; c < controllers_.size(); ++c) {
        Controller &controller = controllers_[c];
        double sum = 0.0;
        bool rates_changed = false;
        for (Io &io : controller.ios) {
            // Rates are refreshed only when apply() runs, once at least RATE_WINDOW_MS has passed
            // for that IO. For example, if count rises from 40 to 90 over 5000 ms, the rate is
            // 1000 * 50 / 5000 = 10.0/s. An IO with no new messages gets 0.0 at its next window.
            const qint64 elapsed = now_ms - io.window_start_ms;
            if (elapsed >= RATE_WINDOW_MS) {
                io.rate = 1000.0 * static_cast<double>(io.count - io.window_count) / static_cast<double>(elapsed);
                io.window_count = io.count;
                io.window_start_ms = now_ms;
                rates_changed = true;
            }
            sum += io.rate;
        }
        // The controller's rate is the sum of its IOs' latest rates.
        controller.rate = sum;
        if (touched[c] || rates_changed)
            changed_[c] = true;
    }
}

void MqttTreeModel::flush_changes()
{
    for (int c = 0; c < controllers_.size(); ++c) {
        if (!changed_[c])
            continue;
        changed_[c] = false;
        Controller &controller = controllers_[c];
        const QModelIndex parent = index(c, 0);
        const int known = controller.shown;
        // known is the row count views have, so rows from known up to ios.size() - 1 are new.
        if (controller.ios.size() > known) {
            // shown is raised between begin and end so that rowCount() reports the old count while
            // the insertion is announced.
            beginInsertRows(parent, known, controller.ios.size() - 1);
            controller.shown = controller.ios.size();
            endInsertRows();
        }
        // One signal covers every pre-existing IO row, even if only some of them changed. Inserted
        // rows need no dataChanged because views read them fresh.
        if (known > 0)
            emit dataChanged(index(0, 0, parent), index(known - 1, ColumnCount - 1, parent));
        // The controller's own row shows the rate and the IO count, so it is refreshed as well.
        emit dataChanged(index(c, 0), index(c, ColumnCount - 1));
    }
}

void MqttTreeModel::set_stale()
{
    for (int c = 0; c < controllers_.size(); ++c) {
        Controller &controller = controllers_[c];
        // All IOs are marked, including unflushed ones, but only shown rows are signalled. apply()
        // clears the flag per IO when a value arrives again.
        for (Io &io : controller.ios)
            io.stale = true;
        if (controller.shown > 0) {
            const QModelIndex parent = index(c, 0);
            emit dataChanged(index(0, 0, parent), index(controller.shown - 1, ColumnCount - 1, parent));
        }
    }
}

void MqttTreeModel::set_description(const QString &base, std::shared_ptr<const CachedDescription> description,
                                    const QMap<QString, QString> &formats)
{
    const int c = controller_of_.value(base, -1);
    if (c < 0)
        return;
    Controller &controller = controllers_[c];
    // A description without IO data is treated as unknown, so OutputRole stays invalid and the
    // formatted column stays empty.
    controller.description = description && description->has_description() ? std::move(description) : nullptr;
    controller.formats = formats;
    // All IO rows are repainted, because the formatted column and OutputRole both depend on the
    // description.
    if (controller.shown > 0) {
        const QModelIndex parent = index(c, 0);
        emit dataChanged(index(0, 0, parent), index(controller.shown - 1, ColumnCount - 1, parent));
    }
}

const IoEntry *MqttTreeModel::entry(const QString &base, const QString &io, bool *output) const
{
    const int c = controller_of_.value(base, -1);
    // Returns nullptr for an unknown base or a controller without a description. Otherwise the
    // description's find() decides, and it fills `output` when a pointer is given.
    if (c < 0 || !controllers_[c].description)
        return nullptr;
    return controllers_[c].description->find(io, output);
}

QString MqttTreeModel::format_key(const QString &base, const QString &io) const
{
    const int c = controller_of_.value(base, -1);
    // Returns empty for an unknown base and for an IO without a stored format.
    return c < 0 ? QString() : controllers_[c].formats.value(io);
}

QString MqttTreeModel::formatted_text(const QString &base, const QString &io) const
{
    const QModelIndex at = find(base, io);
    // The text is read through data() so that it matches exactly what the view shows.
    return at.isValid() ? data(at.siblingAtColumn(FormattedColumn)).toString() : QString();
}

QModelIndex MqttTreeModel::find(const QString &base, const QString &io) const
{
    const int c = controller_of_.value(base, -1);
    if (c < 0)
        return {};
    // An empty IO name addresses the controller's own row.
    if (io.isEmpty())
        return index(c, 0);
    const int row = controllers_[c].row_of.value(io, -1);
    // IOs that are not flushed yet count as absent, so value_text() and stale() see them only
    // after flush_changes().
    return row < 0 || row >= controllers_[c].shown ? QModelIndex() : index(row, 0, index(c, 0));
}

QString MqttTreeModel::value_text(const QString &base, const QString &io) const
{
    const QModelIndex at = find(base, io);
    return at.isValid() ? data(at.siblingAtColumn(ValueColumn)).toString() : QString();
}

bool MqttTreeModel::stale(const QString &base, const QString &io) const
{
    const QModelIndex at = find(base, io);
    return at.isValid() && data(at, StaleRole).toBool();
}

QModelIndex MqttTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    // The internal id encodes the parent: CONTROLLER_ID for a top-level row, and controller row +
    // 1 for an IO row. For example, every IO row under controller 2 has id 3, which lets parent()
    // find the controller without pointers.
    if (!parent.isValid())
        return row < controllers_.size() ? createIndex(row, column, CONTROLLER_ID) : QModelIndex();
    if (parent.internalId() != CONTROLLER_ID || parent.row() >= controllers_.size())
        return {};
    return row < controllers_[parent.row()].shown ? createIndex(row, column, static_cast<quintptr>(parent.row() + 1))
                                                        : QModelIndex();
}

QModelIndex MqttTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == CONTROLLER_ID)
        return {};
    // Reverses the id encoding: id - 1 is the controller's row.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, CONTROLLER_ID);
}

int MqttTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return controllers_.size();
    // Only column 0 of a controller row has children, and only the shown ones.
    if (parent.internalId() == CONTROLLER_ID && parent.column() == 0 && parent.row() < controllers_.size())
        return controllers_[parent.row()].shown;
    return 0;
}

int MqttTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QString MqttTreeModel::kind_text(MqttTopicKind kind)
{
    switch (kind) {
    case MqttTopicKind::Periodic:
        return tr("periodic");
    case MqttTopicKind::Event:
        return tr("event");
    case MqttTopicKind::Set:
        // Set falls through to the return after the switch.
        break;
    }
    return tr("set");
}

QVariant MqttTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == CONTROLLER_ID) {
        const Controller &controller = controllers_.at(index.row());
        if (role == BaseRole)
            return controller.base;
        // An empty IO name is how callers such as the window tell a controller row from an IO row.
        if (role == IoRole)
            return QString();
        if (role == Qt::ToolTipRole && index.column() == NameColumn)
            return PlainText::wrapping_tool_tip(controller.base);  // a topic may look like markup
        if (role == Qt::DisplayRole) {
            if (index.column() == NameColumn)
                return controller.base;
            if (index.column() == RateColumn)
                return tr("%1/s").arg(controller.rate, 0, 'f', 1);
            // tr() with %n picks the plural form for the number of shown IOs.
            if (index.column() == ValueColumn)
                return tr("%n IOs", nullptr, controller.shown);
        }
        return {};
    }
    const Controller &controller = controllers_.at(static_cast<int>(index.internalId() - 1));
    const Io &io = controller.ios.at(index.row());
    switch (role) {
    case BaseRole:
        return controller.base;
    case IoRole:
        return io.name;
    case StaleRole:
        return io.stale;
    case PayloadRole:
        return io.payload;
    case OutputRole: {
        // The role stays invalid, not false, when the description is missing or does not name the
        // IO, so callers can tell "unknown" from "input".
        bool output = false;
        if (controller.description && controller.description->find(io.name, &output))
            return output;
        return {};
    }
    case Qt::ForegroundRole:
        if (io.stale)
            return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
        return {};
    case Qt::ToolTipRole:
        // On the value column, the stale notice takes precedence over the value's text.
        if (index.column() == ValueColumn && io.stale)
            return tr("Stale: not confirmed since the connection to the broker was lost.");
        if (index.column() == ValueColumn || index.column() == NameColumn)
            return PlainText::wrapping_tool_tip(index.column() == NameColumn ? io.name : io.text);
        if (index.column() == FormattedColumn && !controller.description)
            return tr("The IO description of this controller is not known here: connect to the controller once.");
        return {};
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return io.name;
        case ValueColumn:
            return io.text;
        case FormattedColumn: {
            const IoEntry *entry = controller.description ? controller.description->find(io.name) : nullptr;
            // Returns empty without a description or an entry; the tooltip on this column then
            // explains why.
            return entry ? MqttIoFormat::shown_text(*entry, controller.formats.value(io.name), io.payload) : QString();
        }
        case TimeColumn:
            // fromMSecsSinceEpoch gives local time, shown to the millisecond.
            return QDateTime::fromMSecsSinceEpoch(io.received_ms).toString(QStringLiteral("HH:mm:ss.zzz"));
        case KindColumn:
            return io.stale ? tr("%1, stale").arg(kind_text(io.kind)) : kind_text(io.kind);
        case RateColumn:
            return tr("%1/s").arg(io.rate, 0, 'f', 1);
        default:
            return {};
        }
    default:
        return {};
    }
}

QVariant MqttTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the formatted column has a header tooltip; every other header role falls through to the
    // display check.
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == FormattedColumn)
        return tr("The value as the IO windows show it, in the format chosen there; known once Pellicon was connected to the controller.");
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Controller / IO");
    case ValueColumn:
        return tr("Value");
    case FormattedColumn:
        return tr("In IO's format");
    case TimeColumn:
        return tr("Time");
    case KindColumn:
        return tr("Sent");
    case RateColumn:
        return tr("Rate");
    default:
        return {};
    }
}
