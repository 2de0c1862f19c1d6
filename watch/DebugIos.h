// The IO window of one device in watch mode: inputs on the left, outputs on the right, one row
// per IO. Inputs are read-only; outputs are edited here and written by the watch panel.
#pragma once

#include "iodata/IoDescriptionMap.h"
#include "watch/IoFilter.h"
#include "iodata/ValueCodec.h"

#include <QMainWindow>
#include <QHash>

#include <memory>
#include <optional>

class ElidedLabel;
class QButtonGroup;
class QFormLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStatusBar;
class QTimer;

namespace Ui {
class win_debugios;
}

class DebugIos final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(DebugIos)

public:
    DebugIos(int position, const QString &name, const IoList &inputs, const IoList &outputs, QWidget *parent = nullptr);
    ~DebugIos() override;

    // New lists of the same device after the service reloaded its configuration. False (and no
    // change) when the device length differs: the caller then makes a new window.
    bool update_ios(const IoList &inputs, const IoList &outputs);
    // The window came back to where the user last had it; else the panel places it.
    bool has_saved_place() const { return has_saved_place_; }

    // (current value, last value), both in process-image form.
    std::pair<QVariant, QVariant> get_value(const QString &io_name) const;
    // Shows a value in process-image form and records it as the row's last value. True when it
    // differs from a value shown before; the row's name then lights up for a moment.
    bool set_value(const QString &io_name, const QVariant &value);
    // Shows only the rows the filter accepts at `now_ms`.
    void apply_filter(const IoFilter &filter, qint64 now_ms);
    bool row_shown(const QString &io_name) const;
    bool row_highlighted(const QString &io_name) const;
    static constexpr int HIGHLIGHT_MS = 1000;
    // False when the output surely holds its last value, so that a pass can skip get_value;
    // true when it may have been changed locally.
    bool may_be_changed(const QString &io_name) const;
    void reset_label_colors();
    // Values read before `read_at_ms` and not read since are stale: their rows turn grey, with
    // the time they were read and their age in the tool tip. Nothing: every value is current.
    // Outputs the user changed show the user's value, which is not stale.
    void set_stale(std::optional<qint64> read_at_ms, qint64 now_ms);
    bool row_stale(const QString &io_name) const;
    // Outputs whose last write the controller refused, with the reason; they are marked apart
    // from outputs still waiting to be written, the reason in their tool tip.
    void set_refusals(const QHash<QString, QString> &reasons);
    bool row_refused(const QString &io_name) const;
    // A lasting text in the status bar, whole in its tool tip and cut in the middle when it does
    // not fit; empty hides it.
    void show_lasting_message(const QString &text);
    QString lasting_message() const;
    // Re-evaluates the changed colour of every output row, or of the named one.
    void reset_change_value_colors(const QString &io_name = {});

    QStatusBar *stat_bar() const;
    int position() const { return position_; }
    int device_length() const { return device_length_; }
    bool has_io(const QString &io_name) const { return rows_.contains(io_name); }
    // Row settings of an IO (for tests and the panel).
    const RowSettings *settings_of(const QString &io_name) const;
    // Runs the context menu's choice for an IO as if the user picked it.
    void choose(const QString &io_name, MenuChoice choice, bool checked);

    static QByteArray swap_word_order(const QByteArray &bytes) { return ValueCodec::swap_word_order(bytes); }

signals:
    void device_closed(int position);
    // "Add to trend" chosen in a row's menu.
    void trend_requested(int position, const QString &io_name);
    // "Add to watch table" chosen in a row's menu.
    void watch_requested(int position, const QString &io_name);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row {
        QLabel *label = nullptr;
        QWidget *widget = nullptr;
        RowSettings settings;
        bool output = false;
        bool marked = false;  // carries the changed colour
        QVariant last_image;  // the value last shown, as the image holds it; invalid after a format change
        bool new_row = false;       // its name carries the red mark of a row made after the first build
        qint64 highlight_until = 0;  // its name is lit up until then, after a change of value
        bool hidden = false;        // left out by the find filter
        bool stale = false;         // its value is old: no read has brought a new one
        QString refusal;            // why the controller refused the last write of this output
        mutable QString conversion_log;  // the last complaint about the row's text, logged once
    };

    void build_rows(QFormLayout *form, const IoList &entries, bool output);
    void make_row(QFormLayout *form, int index, const IoEntry &entry, bool output, const QString &format_key);
    QWidget *make_value_widget(const QString &io_name, const RowSettings &settings, bool output);
    void replace_value_widget(const QString &io_name, Row &row);
    void remember_format(const QString &io_name, const RowSettings &settings);
    static QString format_name(DisplayFormat format);
    void remove_row(const QString &io_name);
    void fit_width_to_rows();
    static int pane_width_needed(const QScrollArea &pane);
    static int text_field_width(const QLineEdit &edit, const RowSettings &settings);
    QVariant widget_value(const Row &row) const;
    void show_in_widget(Row &row, const QVariant &shown);
    void update_colour(const QString &io_name);
    void set_marked(Row &row, bool marked);
    void apply_value_style(Row &row);
    void apply_text_format(const Row &row);
    void show_menu(const QString &io_name, const QPoint &global_position);
    void set_label_style(Row &row);
    void end_highlights();

    std::unique_ptr<Ui::win_debugios> ui_;
    int position_;
    QString name_;
    int device_length_;
    QHash<QString, Row> rows_;
    bool showing_ = false;
    // Holds the check boxes without making them exclusive: unchecking a box outside any group
    // makes Qt search all its siblings for an exclusive partner, on every pass.
    QButtonGroup *check_boxes_;  // set_value is putting a value into a widget
    QString label_style_;
    QTimer *highlights_;  // ends the highlights of changed rows
    bool stale_ = false;
    int refused_rows_ = 0;
    ElidedLabel *lasting_;  // refusals in the status bar, beside the passing messages
    bool has_saved_place_ = false;
};
