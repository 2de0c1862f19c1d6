// The watch table with the watch panel against the emulator over a real socket: adding rows
// by name, by an IO window's menu and by drag and drop; writing outputs from the table; what
// a value pass reads; lists as tabs and files, and the lists that reopen with a connection.
#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "watch/DebugControl.h"
#include "watch/DebugIos.h"
#include "watch/TrendDrag.h"
#include "watch/WatchSession.h"
#include "watch/WatchTableModel.h"
#include "watch/WatchTableWindow.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestWatchTable : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    QTemporaryDir files_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    BoxRecorder recorder_;
    QStringList &boxes_ = recorder_.shown;
    QString answer_;  // what the next file dialog answers

    static QStringList names(const WatchTableModel &model)
    {
        QStringList found;
        for (const WatchRow &row : model.list().rows)
            found << row.io;
        return found;
    }

    static int row_of(const WatchTableModel &model, const QString &io) { return names(model).indexOf(io); }

    static QString cell(const WatchTableModel &model, const QString &io, int column)
    {
        return model.index(row_of(model, io), column).data().toString();
    }

    static WatchTableModel::WriteState write_state(const WatchTableModel &model, const QString &io)
    {
        return static_cast<WatchTableModel::WriteState>(
            model.index(row_of(model, io), 0).data(WatchTableModel::WriteStateRole).toInt());
    }

    // The colour the view paints a cell in, at its right end where no text is.
    static QColor background(QTableView &view, const QModelIndex &index)
    {
        view.scrollTo(index);
        const QRect cell = view.visualRect(index);
        return view.viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.center().y());
    }

    // A drop of `mime` onto the widget; whether it was taken.
    static bool drop(QWidget *target, const QMimeData &mime)
    {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        FileDialogs::set_answerer([this](const FileDialogs::Request &) { return answer_; });
    }

    void init()
    {
        boxes_.clear();
        recorder_.answer = QMessageBox::Ok;
        settings().remove(QStringLiteral("watch_table"));
        QVERIFY(EmulatorSession::open(emulator_, manager_));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

    // Typing a name offers the IOs the find filter accepts; Enter adds an exact name, the one IO
    // a part names, or every IO a regular expression names. A part that fits several adds none.
    void adds_rows_by_name_with_completion()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        WatchTableWindow *table = panel.open_watch_table();
        QVERIFY(table->isVisible());
        QCOMPARE(table->list_count(), 1);
        const WatchTableModel &model = *table->model(0);

        QCOMPARE(table->completions(QStringLiteral("inputvalue")),
                 (QStringList{QStringLiteral("InputValue_1"), QStringLiteral("InputValue_2")}));
        QCOMPARE(table->completions(QStringLiteral("/^O_1[0-2]$")),
                 (QStringList{QStringLiteral("O_10"), QStringLiteral("O_11"), QStringLiteral("O_12")}));
        QCOMPARE(table->completions(QStringLiteral("/(")), QStringList());

        // Typed as a user types: the popup lists what fits, Enter takes the one IO "RTD" names.
        auto *field = table->findChild<QLineEdit *>(QStringLiteral("le_add"));
        QTest::keyClicks(field, QStringLiteral("RTD"));
        QCOMPARE(field->completer()->model()->rowCount(), 1);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(names(model), QStringList{QStringLiteral("RTDValue_1")});
        QCOMPARE(field->text(), QString());

        QCOMPARE(table->add_by_text(QStringLiteral("InputValue")), 0);  // two fit: the user picks
        QVERIFY(table->statusBar()->currentMessage().contains(QStringLiteral("choose one")));
        // Picked in the popup with the keys: the second of the two.
        QTest::keyClicks(field, QStringLiteral("inputvalue"));
        QAbstractItemView *popup = field->completer()->popup();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->model()->rowCount(), 2);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(field->text(), QString());
        QCOMPARE(names(model), (QStringList{QStringLiteral("RTDValue_1"), QStringLiteral("InputValue_2")}));
        QVERIFY(!table->statusBar()->currentMessage().contains(QStringLiteral("already")));
        QCOMPARE(table->add_by_text(QStringLiteral("InputValue_1")), 1);
        QCOMPARE(table->add_by_text(QStringLiteral("/^O_1[0-2]$")), 3);
        QCOMPARE(table->add_by_text(QStringLiteral("InputValue_1")), 0);  // once per list
        QCOMPARE(table->add_by_text(QStringLiteral("no_such_io")), 0);
        QCOMPARE(table->statusBar()->currentMessage(), QStringLiteral("No I/O matches 'no_such_io'."));
        QCOMPARE(names(model), (QStringList{QStringLiteral("RTDValue_1"), QStringLiteral("InputValue_2"), QStringLiteral("InputValue_1"),
                                            QStringLiteral("O_10"), QStringLiteral("O_11"), QStringLiteral("O_12")}));

        // The next pass fills them from the image, in the rows' formats.
        panel.refresh();
        QCOMPARE(cell(model, QStringLiteral("InputValue_1"), WatchTableModel::DeviceColumn), QStringLiteral("aio_1"));
        QCOMPARE(cell(model, QStringLiteral("InputValue_1"), WatchTableModel::KindColumn), QStringLiteral("Input"));
        QCOMPARE(cell(model, QStringLiteral("InputValue_1"), WatchTableModel::ValueColumn), QStringLiteral("-120"));
        QCOMPARE(cell(model, QStringLiteral("RTDValue_1"), WatchTableModel::ValueColumn), QStringLiteral("215"));
        QCOMPARE(cell(model, QStringLiteral("O_11"), WatchTableModel::KindColumn), QStringLiteral("Output"));

        // Removing the selected rows; the comment is the user's to type.
        QTableView *view = table->view(0);
        view->selectRow(row_of(model, QStringLiteral("O_11")));
        table->findChild<QPushButton *>(QStringLiteral("btn_remove"))->click();
        QCOMPARE(row_of(model, QStringLiteral("O_11")), -1);
        QVERIFY(view->model()->setData(model.index(0, WatchTableModel::CommentColumn), QStringLiteral("sensor at the inlet")));
        QCOMPARE(model.list().rows[0].comment, QStringLiteral("sensor at the inlet"));
    }

    // "Add to watch table" in an IO window's row menu opens the table with the row; a row dragged
    // from an IO window is added where it is dropped; anything else dropped is refused.
    void adds_rows_from_the_menu_and_by_drag()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QVERIFY(!panel.watch_table());
        auto *label = panel.window(32)->findChild<QLabel *>(QStringLiteral("InputValue_1"));
        QVERIFY(label);
        QTimer::singleShot(0, [] {
            // The entry before the last ("Add to trend"): up from nothing chosen wraps to the end.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QTest::keyClick(menu, Qt::Key_Up);
            QTest::keyClick(menu, Qt::Key_Up);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit label->customContextMenuRequested(QPoint(2, 2));
        WatchTableWindow *table = panel.watch_table();
        QVERIFY(table);
        QVERIFY(table->isVisible());
        QCOMPARE(names(*table->model(0)), QStringList{QStringLiteral("InputValue_1")});
        QCOMPARE(cell(*table->model(0), QStringLiteral("InputValue_1"), WatchTableModel::ValueColumn), QStringLiteral("-120"));

        // Dropped on the second list, it lands there.
        table->new_list();
        table->set_current_list(0);
        QMimeData row;
        row.setData(QLatin1String(TrendDrag::MIME_TYPE), TrendDrag::encode(31, QStringLiteral("I_1")));
        QVERIFY(drop(table->view(1)->viewport(), row));
        QCOMPARE(table->current_list(), 1);
        QCOMPARE(names(*table->model(1)), QStringList{QStringLiteral("I_1")});
        QCOMPARE(cell(*table->model(1), QStringLiteral("I_1"), WatchTableModel::DeviceColumn), QStringLiteral("dio_1"));

        QMimeData text;
        text.setText(QStringLiteral("I_2"));
        QMimeData forged;
        forged.setData(QLatin1String(TrendDrag::MIME_TYPE), QByteArray("31\nI_2\nmore"));
        QVERIFY(!drop(table->view(1)->viewport(), text));
        QVERIFY(!drop(table->view(1)->viewport(), forged));
        QCOMPARE(names(*table->model(1)), QStringList{QStringLiteral("I_1")});
    }

    // An output typed into the table goes through the panel's write path: yellow while on its
    // way, plain once a pass brings the value, red with the reason when the controller refuses.
    void writes_outputs_inline_with_pending_and_refused_marks()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        WatchTableWindow *table = panel.open_watch_table();
        QCOMPARE(table->add_by_text(QStringLiteral("OutputValue_1")), 1);
        QCOMPARE(table->add_by_text(QStringLiteral("gw_long_out")), 1);
        QCOMPARE(table->add_by_text(QStringLiteral("O_2")), 1);
        panel.refresh();
        WatchTableModel &model = *table->model(0);

        const QModelIndex value = model.index(row_of(model, QStringLiteral("OutputValue_1")), WatchTableModel::ValueColumn);
        QVERIFY(model.flags(value) & Qt::ItemIsEditable);
        QVERIFY(!model.setData(value, QStringLiteral("70000")));  // beyond two bytes: nothing is sent
        QVERIFY(model.setData(value, QStringLiteral("4321")));
        QCOMPARE(write_state(model, QStringLiteral("OutputValue_1")), WatchTableModel::WriteState::Pending);
        QCOMPARE(background(*table->view(0), value), QColor(Qt::yellow));
        QCOMPARE(QByteArray(emulator_->control(QStringLiteral("image")).toByteArray().mid(28, 2)), QByteArray("\xe1\x10", 2));
        QCOMPARE(panel.window(32)->get_value(QStringLiteral("OutputValue_1")).first, QVariant(QByteArray("\xe1\x10", 2)));
        panel.refresh();
        QCOMPARE(write_state(model, QStringLiteral("OutputValue_1")), WatchTableModel::WriteState::None);
        QCOMPARE(value.data().toString(), QStringLiteral("4321"));
        QCOMPARE(background(*table->view(0), value), table->view(0)->palette().color(QPalette::Base));

        // A bit by its check box.
        const QModelIndex bit = model.index(row_of(model, QStringLiteral("O_2")), WatchTableModel::ValueColumn);
        QVERIFY(model.setData(bit, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(emulator_->control(QStringLiteral("image")).toByteArray().at(17) & 0x02, 0x02);

        emulator_->control(QStringLiteral("refuse_writes"), {QStringList{QStringLiteral("gw_long_out")}, QStringLiteral("locked")});
        const QModelIndex refused = model.index(row_of(model, QStringLiteral("gw_long_out")), WatchTableModel::ValueColumn);
        QVERIFY(model.setData(refused, QStringLiteral("-5")));
        QCOMPARE(write_state(model, QStringLiteral("gw_long_out")), WatchTableModel::WriteState::Refused);
        QCOMPARE(boxes_, QStringList{QStringLiteral("Error: Error setting value for device 'gateway_1', output 'gw_long_out': locked\n")});
        QVERIFY(panel.status_text().contains(QStringLiteral("locked")));
        QCOMPARE(table->statusBar()->currentMessage(), QStringLiteral("The value of 'gw_long_out' was not written."));
        QCOMPARE(background(*table->view(0), refused), QColor(0xff, 0xb0, 0xb0));
    }

    // With the table open and the IO windows closed a pass reads only the table's rows; a window
    // shown again catches up from the last image, and while it is open its rows are read too.
    void reads_only_the_rows_shown()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        panel.refresh();
        const int every_io = panel.values_read();
        QVERIFY(every_io > 30);  // without the table every window is fed, shown or not

        WatchTableWindow *table = panel.open_watch_table();
        QCOMPARE(table->add_by_text(QStringLiteral("InputValue_1")), 1);
        QCOMPARE(table->add_by_text(QStringLiteral("I_1")), 1);
        emulator_->control(QStringLiteral("set_image"), {20, QByteArray("\x10\x00", 2)});
        panel.refresh();
        QCOMPARE(panel.values_read(), 2);
        DebugIos *aio = panel.window(32);
        QCOMPARE(aio->get_value(QStringLiteral("InputValue_1")).first, QVariant(QByteArray("\x88\xff", 2)));  // not fed while closed

        panel.device_button(32)->click();
        QVERIFY(aio->isVisible());
        QCOMPARE(aio->get_value(QStringLiteral("InputValue_1")).first, QVariant(QByteArray("\x10\x00", 2)));  // caught up
        panel.refresh();
        QCOMPARE(panel.values_read(), 2 + 5);  // the table's rows and the five IOs of the open window

        // Closed, the table keeps its rows current; the windows are all fed again.
        table->close();
        panel.refresh();
        QCOMPARE(panel.values_read(), every_io + 2);
    }

    // Where the IO windows mark their values as old, the table does too, until a pass reads again.
    void an_outage_marks_the_values_old()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        WatchTableWindow *table = panel.open_watch_table();
        QCOMPARE(table->add_by_text(QStringLiteral("InputValue_1")), 1);
        const WatchTableModel &model = *table->model(0);
        const QModelIndex value = model.index(0, WatchTableModel::ValueColumn);
        emulator_->control(QStringLiteral("misbehave"), {QStringLiteral("close"), -1});
        panel.refresh();
        QVERIFY(!model.stale());  // one pass without values is no outage yet
        panel.refresh();
        QVERIFY(model.stale());
        QCOMPARE(value.data().toString(), QStringLiteral("-120"));  // kept, and greyed by the view
        emulator_->control(QStringLiteral("misbehave"), {QString(), 0});
        panel.refresh();
        QVERIFY(!model.stale());
    }

    // Lists as tabs: a new list is saved through the file dialog, a changed list asks before it
    // closes, a list file opens in a tab of its own, and a broken one is refused with the reason.
    void lists_are_tabs_saved_as_files()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        WatchTableWindow *table = panel.open_watch_table();
        QCOMPARE(table->add_by_text(QStringLiteral("core_led")), 1);
        QVERIFY(table->changed(0));
        auto *tabs = table->findChild<QTabWidget *>(QStringLiteral("tab_lists"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("List 1 *"));

        answer_ = files_.filePath(QStringLiteral("cooling.json"));
        table->rename_list(0, QStringLiteral("Cooling & pumps"));
        QVERIFY(table->save_list(0));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Cooling && pumps"));
        QCOMPARE(WatchList::load(answer_).name, QStringLiteral("Cooling & pumps"));
        QCOMPARE(names(*table->model(0)), QStringList{QStringLiteral("core_led")});

        QCOMPARE(table->add_by_text(QStringLiteral("core_status")), 1);
        recorder_.answers.enqueue(QMessageBox::Cancel);
        QVERIFY(!table->close_list(0));
        QCOMPARE(boxes_.last(),
                 QStringLiteral("Close list: The list 'Cooling & pumps' has changes that are not saved. Save them before closing it?"));
        recorder_.answers.enqueue(QMessageBox::Discard);
        QVERIFY(table->close_list(0));
        QCOMPARE(table->list_count(), 0);
        QCOMPARE(WatchList::load(answer_).rows.size(), 1);  // the file kept what was saved

        QVERIFY(table->open_list(answer_));
        QVERIFY(table->open_list(answer_));  // open already: shown, not opened twice
        QCOMPARE(table->list_count(), 1);
        QVERIFY(!table->changed(0));

        QFile broken(files_.filePath(QStringLiteral("broken.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(R"({"format": "pellicon-watch-list", "version": 1, "version": 1, "name": "x", "rows": []})");
        broken.close();
        boxes_.clear();
        QVERIFY(!table->open_list(broken.fileName()));
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_[0].startsWith(QStringLiteral("Open watch list: ")));
        QCOMPARE(table->list_count(), 1);
    }

    // The lists of a connection reopen with it: saved ones from their files, the others from
    // what the settings kept. After a change of the configuration their IOs that are gone stay,
    // marked as missing.
    void lists_reopen_with_the_connection_and_keep_missing_rows()
    {
        answer_ = files_.filePath(QStringLiteral("saved.json"));
        {
            DebugControl panel;
            QVERIFY(panel.reload_devices());
            WatchTableWindow *table = panel.open_watch_table();
            QCOMPARE(table->add_by_text(QStringLiteral("InputValue_2")), 1);
            QVERIFY(table->save_list(0));
            table->new_list();
            QCOMPARE(table->add_by_text(QStringLiteral("gw_name")), 1);
            table->model(1)->setData(table->model(1)->index(0, WatchTableModel::CommentColumn), QStringLiteral("not saved"));
        }
        manager_->kelmond_disconnect();
        QVERIFY(manager_->kelmond_connect(emulator_->tcp_record()));

        DebugControl panel;
        QVERIFY(panel.reload_devices());
        WatchTableWindow *table = panel.watch_table();
        QVERIFY(table);  // open when the connection ended, so open again
        QVERIFY(table->isVisible());
        QCOMPARE(table->list_count(), 2);
        QCOMPARE(table->path(0), answer_);
        QVERIFY(!table->changed(0));
        QCOMPARE(table->path(1), QString());
        QVERIFY(table->changed(1));
        QCOMPARE(table->model(1)->list().rows[0].comment, QStringLiteral("not saved"));
        QCOMPARE(table->current_list(), 1);
        QCOMPARE(cell(*table->model(1), QStringLiteral("gw_name"), WatchTableModel::ValueColumn), QStringLiteral("ORVO-GW"));

        emulator_->control(QStringLiteral("set_big_layout"), {2, 20});
        QVERIFY(panel.reload_devices());
        const WatchTableModel &gone = *table->model(0);
        QCOMPARE(gone.rowCount(), 1);
        QVERIFY(gone.index(0, 0).data(WatchTableModel::MissingRole).toBool());
        QCOMPARE(cell(gone, QStringLiteral("InputValue_2"), WatchTableModel::KindColumn), QStringLiteral("missing"));
        QCOMPARE(cell(gone, QStringLiteral("InputValue_2"), WatchTableModel::DeviceColumn), QStringLiteral("aio_1"));
        QCOMPARE(table->completions(QStringLiteral("big_0_in_bit1")).value(0), QStringLiteral("big_0_in_bit1"));
    }
};

QTEST_MAIN(TestWatchTable)
#include "tst_watchtable.moc"
