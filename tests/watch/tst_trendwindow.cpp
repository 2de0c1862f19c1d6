// The trend window with the watch panel against the emulator over a real socket: choosing IOs,
// recording the passes to a file, and the ends of a recording.
#include "connection/ConnectionManager.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "support/PlainTextCheck.h"
#include "watch/DebugControl.h"
#include "watch/TrendCsv.h"
#include "watch/TrendDrag.h"
#include "watch/TrendPlot.h"
#include "watch/TrendWindow.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <qwt_plot.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <qwt_plot_marker.h>

class TestTrendWindow : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    QTemporaryDir files_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    BoxRecorder recorder_;
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown
    QString answer_;  // what the next file dialog answers

    static QPushButton *button(QWidget *parent, const char *name) { return parent->findChild<QPushButton *>(QString::fromLatin1(name)); }

    // The names traced, in order.
    static QStringList traced(const TrendWindow &trend)
    {
        QStringList names;
        for (int i = 0; i < trend.buffer().trace_count(); ++i)
            names << trend.buffer().trace(i).entry.name;
        return names;
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A drop of this payload onto the window, as a drag from an IO window brings it.
    static void drop(QWidget *target, const QByteArray &payload)
    {
        QMimeData mime;
        mime.setData(QLatin1String(TrendDrag::MIME_TYPE), payload);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        recorder_.answer = QMessageBox::Ok;
        FileDialogs::set_answerer([this](const FileDialogs::Request &) { return answer_; });
    }

    void init()
    {
        boxes_.clear();
        QVERIFY(EmulatorSession::open(emulator_, manager_));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

    // "Add to trend" in a row's menu and a row dropped on the window both add a trace; what
    // cannot be traced is refused with a message: a text row, an IO the device does not have,
    // a drop that is no IO row, and a 17th trace.
    void ios_are_chosen_by_menu_and_drop()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QVERIFY(!panel.trend_window());

        auto *label = panel.window(32)->findChild<QLabel *>(QStringLiteral("InputValue_1"));
        QVERIFY(label);
        QTimer::singleShot(0, [] {
            // The last entry of the menu: up from nothing chosen wraps to it.
            QWidget *menu = QApplication::activePopupWidget();
            QTest::keyClick(menu, Qt::Key_Up);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit label->customContextMenuRequested(QPoint(2, 2));
        TrendWindow *trend = panel.trend_window();
        QVERIFY(trend);
        QVERIFY(trend->isVisible());
        QCOMPARE(traced(*trend), QStringList{QStringLiteral("InputValue_1")});

        drop(trend, TrendDrag::encode(31, QStringLiteral("I_1")));
        QCOMPARE(traced(*trend), (QStringList{QStringLiteral("InputValue_1"), QStringLiteral("I_1")}));
        QVERIFY(boxes_.isEmpty());

        const QByteArray refused[] = {TrendDrag::encode(34, QStringLiteral("gw_name")),  // text
                                      TrendDrag::encode(31, QStringLiteral("InputValue_2")),  // another device's
                                      TrendDrag::encode(31, QStringLiteral("no_such_io")),
                                      QByteArray("31"), QByteArray("x\nI_2"), QByteArray("31\n"), QByteArray("+31\nI_2"),
                                      QByteArray("31\nI_\xff")};
        for (const QByteArray &payload : refused)
            drop(trend, payload);
        QCOMPARE(traced(*trend).size(), 2);
        QCOMPARE(boxes_.size(), 3);
        QVERIFY(boxes_[0].contains(QStringLiteral("'gw_name' is shown as text")));
        QVERIFY(boxes_[1].contains(QStringLiteral("no I/O 'InputValue_2'")));

        boxes_.clear();
        for (int i = 3; i <= 14; ++i)
            QVERIFY(panel.add_to_trend(31, QStringLiteral("I_%1").arg(i)));
        QVERIFY(panel.add_to_trend(31, QStringLiteral("O_1")));
        QVERIFY(panel.add_to_trend(31, QStringLiteral("O_2")));
        QCOMPARE(traced(*trend).size(), 16);
        QVERIFY(!panel.add_to_trend(31, QStringLiteral("O_3")));
        QCOMPARE(traced(*trend).size(), 16);
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_[0].contains(QStringLiteral("at most 16 traces")));
    }

    // IO names come from the controller: the plot's legend shows them as plain text (rich text
    // would make "bold" bold and look for the image it names).
    void legend_shows_names_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        TrendBuffer buffer;
        IoEntry entry;
        entry.name = MARKUP;
        entry.byte_length = 1;
        entry.byte_address = 0;
        QCOMPARE(buffer.add_trace(31, entry, RowSettings::from_entry(entry)), TrendBuffer::AddResult::Added);
        TrendPlot plot(buffer);
        plot.refresh();
        QList<QwtText> labels;
        for (QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotMarker))
            if (static_cast<QwtPlotMarker *>(item)->label().text() == MARKUP)
                labels << static_cast<QwtPlotMarker *>(item)->label();
        QCOMPARE(labels.size(), 1);
        const QFont font = plot.font();
        QCOMPARE(labels[0].textSize(font), QwtText(MARKUP, QwtText::PlainText).textSize(font));
        QVERIFY(labels[0].textSize(font) != QwtText(MARKUP, QwtText::RichText).textSize(font));
    }

    // Recording across passes: a header, then one line per pass with the values as shown, the
    // size on show; the traces are fixed meanwhile; the legend follows the cursor; the connection's end closes the window and
    // leaves a file of complete lines. The export writes what the trend holds.
    void records_passes_until_the_connection_ends()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
        QVERIFY(panel.add_to_trend(31, QStringLiteral("I_1")));
        TrendWindow *trend = panel.trend_window();
        answer_ = files_.filePath(QStringLiteral("record.csv"));
        button(trend, "btn_record")->click();
        QVERIFY(trend->recording());
        QVERIFY(!button(trend, "btn_clear")->isEnabled());
        QVERIFY(!panel.add_to_trend(31, QStringLiteral("I_2")));
        QCOMPARE(trend->buffer().trace_count(), 2);
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_.takeFirst().contains(QStringLiteral("while recording")));

        const int values[] = {-5, 300, 7};
        for (int value : values) {
            emulator_->control(QStringLiteral("set_image"), {20, QByteArray(reinterpret_cast<const char *>(&value), 2)});
            emulator_->control(QStringLiteral("set_image"), {11, QByteArray(1, char(value & 1))});
            panel.refresh();
        }
        const QList<QByteArray> lines = read(answer_).split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QByteArray("Time,InputValue_1,I_1,Note\r"));
        QVERIFY2(lines[1].endsWith(",-5,1,\r"), lines[1]);
        QVERIFY2(lines[2].endsWith(",300,0,\r"), lines[2]);
        QVERIFY2(lines[3].endsWith(",7,1,\r"), lines[3]);
        QCOMPARE(trend->recording_size_text(), QStringLiteral("Recording: %1").arg(QLocale().formattedDataSize(QFileInfo(answer_).size())));

        // The legend shows every trace's value at the cursor, and the newest without one.
        auto *legend = trend->findChild<QTreeWidget *>(QStringLiteral("tre_traces"));
        emit trend->plot()->cursor_moved(trend->buffer().time_at(0));
        QCOMPARE(legend->topLevelItem(0)->text(1), QStringLiteral("-5"));
        QCOMPARE(legend->topLevelItem(1)->text(1), QStringLiteral("1"));
        emit trend->plot()->cursor_moved(std::nullopt);
        QCOMPARE(legend->topLevelItem(0)->text(1), QStringLiteral("7"));
        if (qEnvironmentVariableIsSet("PELLICON_GRAB")) {  // to look at the window
            trend->resize(900, 500);
            QCoreApplication::processEvents();
            qInfo("minimum size %dx%d", trend->minimumSizeHint().width(), trend->minimumSizeHint().height());
            trend->grab().save(qEnvironmentVariable("PELLICON_GRAB") + QStringLiteral("/win_trend.png"));
        }

        const QString exported = files_.filePath(QStringLiteral("export.csv"));
        answer_ = exported;
        button(trend, "btn_export")->click();
        QCOMPARE(read(exported), TrendCsv::all(trend->buffer()));
        QCOMPARE(read(exported).count('\n'), 4);  // the first pass ran before the traces existed

        // The end of the watch mode ends the recording with a line that says so, and keeps the
        // window with its history: read-only, exportable, until the user closes it.
        panel.cleanup();
        QVERIFY(!panel.trend_window());
        const QByteArray recorded = read(files_.filePath(QStringLiteral("record.csv")));
        QCOMPARE(recorded.count('\n'), 5);
        QVERIFY2(recorded.endsWith(",,,no values: watching ended\r\n"), recorded);
        QVERIFY(boxes_.isEmpty());
        QVERIFY(trend->isVisible());
        QVERIFY(trend->ended());
        QVERIFY(!trend->recording());
        QVERIFY(trend->windowTitle().startsWith(QStringLiteral("Trend (ended at ")));
        QVERIFY(!button(trend, "btn_record")->isEnabled());
        QVERIFY(!button(trend, "btn_clear")->isEnabled());
        QVERIFY(!trend->add_trace(31, IoEntry{}, RowSettings{}));
        const QString kept = files_.filePath(QStringLiteral("kept.csv"));
        answer_ = kept;
        button(trend, "btn_export")->click();
        QVERIFY(read(kept).startsWith(read(exported)));
        QVERIFY(read(kept).endsWith(",,,no values: watching ended\r\n"));
        QPointer<TrendWindow> closing = trend;
        trend->close();
        QTRY_VERIFY(!closing);  // gone once the user closes it
    }

    // An empty trend draws no time axis (it would show the start of the epoch); a bit keeps its
    // 0 and 1 apart whatever it held in view; the legend shows its columns whole at the default
    // size; the cursor's time is beside the plot.
    void trend_details()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        TrendWindow *trend = panel.open_trend();
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        QVERIFY(!trend->plot()->axisEnabled(QwtPlot::xBottom));
        emulator_->control(QStringLiteral("set_image"), {11, QByteArray(1, char(1))});
        emulator_->control(QStringLiteral("set_image"), {20, QByteArray("\xf0\xd8", 2)});  // -10000
        QVERIFY(panel.add_to_trend(31, QStringLiteral("I_1")));
        QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
        QVERIFY(!trend->plot()->axisEnabled(QwtPlot::xBottom));
        panel.refresh();
        panel.refresh();
        QCoreApplication::processEvents();
        QVERIFY(trend->plot()->axisEnabled(QwtPlot::xBottom));
        const auto [begin, end] = trend->buffer().visible_range();
        QCOMPARE(TrendPlot::lane_scale(trend->buffer(), 0, begin, end), std::make_pair(0.0, 1.0));
        QCOMPARE(TrendPlot::lane_scale(trend->buffer(), 1, begin, end), std::make_pair(-10000.0, -10000.0));

        auto *legend = trend->findChild<QTreeWidget *>(QStringLiteral("tre_traces"));
        QCOMPARE(legend->topLevelItem(1)->text(2), QStringLiteral("%1 … %1").arg(QLocale().toString(-10000.0)));
        int columns = 0;
        for (int column = 0; column < legend->columnCount(); ++column) {
            if (legend->isColumnHidden(column))
                continue;  // a cursor's column, while the cursor is not set
            columns += legend->header()->sectionSize(column);
            for (int row = 0; row < legend->topLevelItemCount(); ++row)
                QVERIFY2(legend->fontMetrics().horizontalAdvance(legend->topLevelItem(row)->text(column))
                             < legend->header()->sectionSize(column),
                         qPrintable(legend->topLevelItem(row)->text(column)));
        }
        QVERIFY2(columns <= legend->viewport()->width(), qPrintable(QStringLiteral("%1 > %2").arg(columns).arg(legend->viewport()->width())));

        auto *cursor = trend->findChild<QLabel *>(QStringLiteral("lbl_cursor"));
        QVERIFY(cursor->text().isEmpty());
        emit trend->plot()->cursor_moved(trend->buffer().time_at(0));
        QVERIFY(cursor->text().endsWith(QDateTime::fromMSecsSinceEpoch(trend->buffer().time_at(0)).toString(QStringLiteral("HH:mm:ss.zzz"))));
        emit trend->plot()->cursor_moved(std::nullopt);
        QVERIFY(cursor->text().isEmpty());
        if (qEnvironmentVariableIsSet("PELLICON_GRAB"))
            trend->grab().save(qEnvironmentVariable("PELLICON_GRAB") + QStringLiteral("/win_trend_default.png"));
    }

    // A write that fails ends the recording with a message, and the watch mode goes on.
    void a_write_error_ends_the_recording()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
        TrendWindow *trend = panel.trend_window();
        const QString path = files_.filePath(QStringLiteral("gone.csv"));
        QVERIFY(trend->start_recording(path));
        panel.refresh();
        QVERIFY(QFile::remove(path));
        panel.refresh();
        QVERIFY(!trend->recording());
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_[0].startsWith(QStringLiteral("Error: ")));
        QVERIFY(button(trend, "btn_clear")->isEnabled());
        panel.refresh();
        QCOMPARE(trend->buffer().sample_count(), 3);

        QVERIFY(!trend->start_recording(QStringLiteral("/dev/full")));
        QCOMPARE(boxes_.size(), 2);
        QVERIFY(!trend->recording());
    }
};

QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
