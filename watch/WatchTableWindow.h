// The watch table: IOs of any device in lists of their own, one list per tab. Rows are added by
// name (with completion in the find field's syntax), from an IO window's row menu, or by
// dragging a row from an IO window. The watch panel feeds every list from the image its value
// pass read and carries out the writes the lists ask for.
#pragma once

#include "watch/DeviceList.h"
#include "iodata/IoDescriptionMap.h"
#include "watch/ProcessImage.h"
#include "watch/WatchList.h"
#include "watch/WatchSession.h"
#include "watch/WatchTableModel.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>

#include <memory>
#include <optional>

class QCompleter;
class QStringListModel;
class QTableView;
class WatchTableModel;

namespace Ui {
class win_watchtable;
}

class WatchTableWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(WatchTableWindow)

public:
    // More completions than a popup can usefully show.
    static constexpr int MAX_COMPLETIONS = 200;

    explicit WatchTableWindow(QWidget *parent = nullptr);
    ~WatchTableWindow() override;

    // The configuration the controller has now; rows whose IO is gone show as missing.
    void set_configuration(const DeviceList &devices, const IoDescriptionMap &inputs, const IoDescriptionMap &outputs);
    // One value pass over every list. The number of IO values read from the image.
    int take_pass(const ProcessImage &image, qint64 now_ms);
    void set_stale(bool stale);
    void set_write_result(const QString &io, bool written);

    // ---- lists, as the menu runs them
    int list_count() const;
    int current_list() const;
    void set_current_list(int index);
    WatchTableModel *model(int index) const;
    QTableView *view(int index) const;
    QString path(int index) const;
    bool changed(int index) const;
    int new_list();
    // Opens a file (or shows it when it is open already); false, with a message, when it cannot be read.
    bool open_list(const QString &path);
    // Saves under the list's path, or asks for one. False when nothing was saved.
    bool save_list(int index);
    bool save_list_as(int index);
    void rename_list(int index, const QString &name);
    // Asks first when the list has changes. False when the user kept it open.
    bool close_list(int index);

    // ---- rows
    // Adds the IOs that the text names, in the find field's syntax, to the current list; the number added.
    int add_by_text(const QString &text);
    // Adds an IO of the device at `position` to the current list (a new list when there is none).
    bool add_io(int position, const QString &name);
    void remove_selected_rows();
    // IO names for the completion of `text`: those the find filter accepts, at most MAX_COMPLETIONS.
    QStringList completions(const QString &text) const;

    // What reopens with the connection: every list as its file or, with changes, as its JSON.
    WatchSession session() const;
    // Reopens the lists of a session; lists whose file is gone are named in the status bar.
    void restore(const WatchSession &session);

    // ---- values received through an MQTT broker (fed from above the watch mode)
    // Adds base_topic's IO to the current list (a new list when there is none), showing `value`
    // at once when it has one; false, with a word in the status bar, when it is there already.
    bool add_broker_io(const QString &base_topic, const QString &io, const std::optional<WatchTableModel::BrokerValue> &value);
    void take_broker_values(const QVector<WatchTableModel::BrokerValue> &values, qint64 now_ms);
    // The broker was lost: the values of its rows are old until they arrive again.
    void set_broker_stale();
    // The base topics of every broker row in every list.
    QSet<QString> broker_bases() const;
    // A table of broker values only: IOs of the watch mode are neither typed nor dropped here.
    void set_broker_only();

signals:
    // Write `value` (process-image form) to the output `io`.
    void write_requested(const QString &io, const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_act_new_triggered();
    void on_act_open_triggered();
    void on_act_save_triggered();
    void on_act_save_as_triggered();
    void on_act_rename_triggered();
    void on_act_close_triggered();
    void on_btn_add_clicked();
    void on_btn_remove_clicked();
    void on_le_add_returnPressed();
    void on_le_add_textEdited(const QString &text);
    void on_tab_lists_tabCloseRequested(int index);

private:
    struct Tab {
        WatchTableModel *model = nullptr;
        QString path;
        WatchList saved;  // as last saved or loaded, to tell whether the list changed
        bool changed = false;
    };

    int add_tab(const WatchList &list, const QString &path, bool changed);
    Tab *tab(int index);
    const Tab *tab(int index) const;
    int index_of(const WatchTableModel *model) const;
    void note_edit(WatchTableModel *model);
    void show_tab_title(int index);
    void show_menu(QTableView *view, const QPoint &at);
    bool has_io(const QString &name) const;
    QString unused_name() const;
    void show_message(const QString &text);

    std::unique_ptr<Ui::win_watchtable> ui_;
    QHash<QTableView *, Tab> tabs_;
    DeviceList devices_;
    IoDescriptionMap inputs_, outputs_;
    QStringList names_;  // every IO name, sorted, for the completion
    QStringListModel *completion_model_;
    QCompleter *completer_;
    QString entered_;  // the text Enter added last, which the popup then puts back
    bool stale_ = false;
    std::optional<ProcessImage> last_image_;  // so that a row added shows its value at once
    qint64 last_pass_ms_ = 0;
    qint64 last_broker_ms_ = 0;
    bool broker_only_ = false;
};
