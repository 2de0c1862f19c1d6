// The trend window's measuring tools and saved setups: the cursors A and B driven with the
// mouse, the scales beside the lanes with a fixed range set from the legend's menu (in the
// window and in its exported image), and setups saved and loaded against the emulator, with IOs
// the configuration no longer has.
#include "support/IoEntries.h"

#include "connection/ConnectionManager.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "watch/DebugControl.h"
#include "watch/DebugIos.h"
#include "watch/TraceRangeDialog.h"
#include "watch/TrendPlot.h"
#include "watch/TrendWindow.h"
#include "widgets/FileDialogs.h"

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

constexpr qint64 T0 = 1'800'000'000'000;

using test_io::entry;

// A pass of the image into a window whose traces stand where they were added.
void pass(TrendWindow &trend, qint64 time_ms, const QByteArray &image)
{
    trend.take_pass(time_ms, ProcessImage(image), [&](int, const QString &name) {
        const int i = trend.buffer().index_of(1, name);
        return TrendBuffer::Source{&trend.buffer().trace(i).entry, &trend.buffer().trace(i).row};
    });
}

// Runs `step` on the next modal dialog of type T once it is open.
template <typename T>
void when_open(const std::function<void(T *)> &step)
{
    QTimer::singleShot(10, [step] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
            step(dialog);
        else
            when_open<T>(step);
    });
}

// Chooses the legend menu's entry `down` steps from the top for the row of trace `trace`.
void choose_in_trace_menu(QTreeWidget *legend, int trace, int down)
{
    QTimer::singleShot(0, [down] {
        QWidget *menu = QApplication::activePopupWidget();
        for (int i = 0; i < down; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QRect row = legend->visualItemRect(legend->topLevelItem(trace));
    emit legend->customContextMenuRequested(row.center());
}

// Texts of the lane scale, by trace.
QMap<int, QStringList> scale_texts(const TrendPlot &plot)
{
    QMap<int, QStringList> texts;
    const QwtScaleDraw *draw = plot.axisScaleDraw(QwtPlot::yLeft);
    for (double y : plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick)) {
        const QwtText label = draw->label(y);
        for (int trace = 0; trace < TrendBuffer::MAX_TRACES; ++trace)
            if (label.color() == TrendPlot::colour(trace))
                texts[trace] << label.text();
    }
    return texts;
}

}  // namespace

class TestTrendTools : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    QTemporaryDir files_;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path())); }

    // A left click places A, a right click B, Shift and a click B as well; a press near a cursor
    // drags it; Esc and the button clear both. The legend shows each trace's value at A and B and
    // their difference, "gap" in a gap; the time between them is above the legend.
    void cursors_are_placed_and_dragged_with_the_mouse()
    {
        BoxRecorder boxes;
        TrendWindow trend;
        const IoEntry word = entry(QStringLiteral("word"), 0, 2), bit = entry(QStringLiteral("bit"), 2, 1, 0);
        QVERIFY(trend.add_trace(1, word, RowSettings::from_entry(word)));
        QVERIFY(trend.add_trace(1, bit, RowSettings::from_entry(bit)));
        for (int i = 0; i < 20; ++i) {
            if (i == 10) {
                trend.take_gap(T0 + 500 * i, TrendBuffer::Gap::NoAnswer);
                continue;
            }
            const quint16 value = quint16(i * 10);
            const char bytes[] = {char(value & 0xff), char(value >> 8), char(i & 1)};
            pass(trend, T0 + 500 * i, QByteArray(bytes, 3));
        }
        trend.findChild<QComboBox *>(QStringLiteral("cbb_window"))->setCurrentIndex(0);  // 10 s
        trend.resize(1000, 600);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        TrendPlot *plot = trend.plot();
        QWidget *canvas = plot->canvas();
        const int y = canvas->height() / 2;
        auto at = [&](qint64 time_ms) { return QPoint(int(std::lround(plot->transform(QwtPlot::xBottom, double(time_ms)))), y); };
        auto *legend = trend.findChild<QTreeWidget *>(QStringLiteral("tre_traces"));
        auto *times = trend.findChild<QLabel *>(QStringLiteral("lbl_cursors"));
        auto cells = [&](int trace) {
            QTreeWidgetItem *item = legend->topLevelItem(trace);
            return QStringList{item->text(3), item->text(4), item->text(5)};
        };
        QVERIFY(legend->isColumnHidden(3) && legend->isColumnHidden(4) && legend->isColumnHidden(5));

        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(T0 + 1250));
        QTest::mouseClick(canvas, Qt::RightButton, {}, at(T0 + 3250));
        QVERIFY(!legend->isColumnHidden(3) && !legend->isColumnHidden(4) && !legend->isColumnHidden(5));
        QCOMPARE(cells(0), (QStringList{"20", "60", "+40"}));
        QCOMPARE(cells(1), (QStringList{"0", "0", "0"}));
        const std::optional<qint64> delta = plot->cursors().delta_ms();
        QVERIFY(delta && std::abs(*delta - 2000) < 50);
        QVERIFY2(times->text().contains(QStringLiteral("Δt: ") + TrendCursors::duration_text(*delta)), qPrintable(times->text()));
        if (qEnvironmentVariableIsSet("PELLICON_GRAB"))  // to look at the window
            trend.grab().save(qEnvironmentVariable("PELLICON_GRAB") + QStringLiteral("/win_trend_cursors.png"));

        // Dragging A from its place; the move goes to the canvas as the mouse would send it.
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(*plot->cursors().at(TrendCursors::Which::A)) + QPoint(2, 0));
        QMouseEvent move(QEvent::MouseMove, at(T0 + 4750), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(T0 + 4750));
        QCOMPARE(cells(0), (QStringList{"90", "60", "-30"}));
        QCOMPARE(cells(1), (QStringList{"1", "0", "-1"}));

        // In the gap there is no value, and no difference.
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, at(T0 + 5250));
        QCOMPARE(cells(0), (QStringList{"90", "gap", ""}));
        QVERIFY(plot->cursors().at(TrendCursors::Which::B) > T0 + 5000);

        QTest::keyClick(canvas, Qt::Key_Escape);
        QVERIFY(!plot->cursors().any());
        QVERIFY(legend->isColumnHidden(3) && legend->isColumnHidden(5));
        QVERIFY(!trend.findChild<QPushButton *>(QStringLiteral("btn_cursors_clear"))->isEnabled());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(T0 + 250));
        QVERIFY(trend.findChild<QPushButton *>(QStringLiteral("btn_cursors_clear"))->isEnabled());
        trend.findChild<QPushButton *>(QStringLiteral("btn_cursors_clear"))->click();
        QVERIFY(!plot->cursors().any());
        QVERIFY(boxes.shown.isEmpty());
    }

    // Sixteen lanes each get their bounds beside them in their colour; a range fixed from the
    // legend's menu (a wrong entry is refused in the dialog) spans its lane and shows in the
    // exported image; "Automatic Y range" gives the lane back to its values; a bit's lane is 0/1.
    void lanes_have_scales_and_fixed_ranges()
    {
        BoxRecorder boxes;
        TrendWindow trend;
        for (int i = 0; i < 15; ++i) {
            const IoEntry word = entry(QStringLiteral("word_%1").arg(i), 2 * i, 2);
            QVERIFY(trend.add_trace(1, word, RowSettings::from_entry(word)));
        }
        const IoEntry bit = entry(QStringLiteral("bit"), 40, 1, 0);
        QVERIFY(trend.add_trace(1, bit, RowSettings::from_entry(bit)));
        for (int k = 0; k < 20; ++k) {
            QByteArray image(64, '\0');
            for (int i = 0; i < 15; ++i) {
                const int value = i * 100 + k;
                image[2 * i] = char(value & 0xff);
                image[2 * i + 1] = char(value >> 8);
            }
            image[40] = char(k & 1);
            pass(trend, T0 + 100 * k, image);
        }
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        QCoreApplication::processEvents();
        QMap<int, QStringList> texts = scale_texts(*trend.plot());
        QCOMPARE(texts.size(), 16);
        for (int i = 0; i < 15; ++i)
            QVERIFY2(texts[i].join(QLatin1Char(' ')).contains(QString::number(i * 100 + 19)), qPrintable(texts[i].join(' ')));
        QVERIFY2(texts[15].join(QLatin1Char(' ')).contains(QLatin1Char('0')) && texts[15].join(QLatin1Char(' ')).contains(QLatin1Char('1')),
                 qPrintable(texts[15].join(' ')));
        if (qEnvironmentVariableIsSet("PELLICON_GRAB"))  // to look at the window
            trend.grab().save(qEnvironmentVariable("PELLICON_GRAB") + QStringLiteral("/win_trend_16.png"));

        auto *legend = trend.findChild<QTreeWidget *>(QStringLiteral("tre_traces"));
        bool refused = false;
        when_open<TraceRangeDialog>([&refused](TraceRangeDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("txt_low"))->setText(QStringLiteral("-5000"));
            dialog->findChild<QLineEdit *>(QStringLiteral("txt_high"))->setText(QStringLiteral("-6000"));
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            ok->click();
            refused = dialog->isVisible() && dialog->findChild<QLabel *>(QStringLiteral("lbl_error"))->isVisible();
            dialog->findChild<QLineEdit *>(QStringLiteral("txt_high"))->setText(QStringLiteral("0x1388"));
            ok->click();
        });
        choose_in_trace_menu(legend, 0, 1);
        QVERIFY(refused);
        QCOMPARE(trend.buffer().trace(0).y_range, std::make_optional(std::make_pair(-5000.0, 5000.0)));
        texts = scale_texts(*trend.plot());
        QVERIFY2(texts[0].join(QLatin1Char(' ')).contains(QStringLiteral("-5000")) && texts[0].join(QLatin1Char(' ')).contains(QStringLiteral(" 5000")),
                 qPrintable(texts[0].join(' ')));

        const QString svg = files_.filePath(QStringLiteral("lanes.svg"));
        QVERIFY(trend.export_image(svg));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray image = file.readAll();
        QVERIFY(image.contains(">-5000 … 5000<") && image.contains(">1400 … 1419<"));
        // Every text inside the image: the scale makes room for its widest text.
        QRegularExpressionMatchIterator xs = QRegularExpression(QStringLiteral("<text [^>]*x=\"([-0-9.]+)\"")).globalMatch(QString::fromUtf8(image));
        int texts_seen = 0;
        for (; xs.hasNext(); ++texts_seen)
            QVERIFY(xs.next().captured(1).toDouble() >= 0);
        QVERIFY(texts_seen > 16);

        choose_in_trace_menu(legend, 0, 2);
        QVERIFY(!trend.buffer().trace(0).y_range);
        QVERIFY(scale_texts(*trend.plot())[0].join(QLatin1Char(' ')).contains(QStringLiteral("19")));
        QVERIFY(boxes.shown.isEmpty());
    }

    // A setup saved from the window reads back as it was; one whose IOs partly left the
    // configuration traces the rest, in the setup's formats, Y ranges, time window and trigger,
    // and names the missing IOs in one message; a file that is no setup gives a message.
    void setups_are_saved_and_loaded()
    {
        std::unique_ptr<Emulator> emulator;
        std::unique_ptr<ConnectionManager> manager;
        QVERIFY(EmulatorSession::open(emulator, manager));
        {
            BoxRecorder boxes;
            boxes.answer = QMessageBox::Yes;
            QString answer;
            FileDialogs::set_answerer([&answer](const FileDialogs::Request &) { return answer; });
            DebugControl panel;
            QVERIFY(panel.reload_devices());
            QVERIFY(panel.add_to_trend(31, QStringLiteral("I_1")));
            TrendWindow *trend = panel.trend_window();
            panel.refresh();

            const QString path = files_.filePath(QStringLiteral("setup.json"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"format": "pellicon-trace-setup", "version": 1, "window_s": 300,
                "ios": [{"device": 32, "io": "InputValue_1", "shown_as": "hexadecimal", "y_low": -100, "y_high": 100},
                        {"device": 31, "io": "gone_io", "shown_as": "decimal"},
                        {"device": 30, "io": "I_2", "shown_as": "decimal"}],
                "trigger": {"io": 2, "condition": "falls", "level": 0.5, "pre_ms": 200, "length_ms": 2000, "repeat": true}})");
            file.close();
            answer = path;
            trend->findChild<QAction *>(QStringLiteral("act_setup_load"))->trigger();

            QVERIFY2(trend->buffer().trace_count() == 2, qPrintable(boxes.shown.join('\n')));
            QCOMPARE(trend->buffer().trace(0).entry.name, QStringLiteral("InputValue_1"));
            QCOMPARE(trend->buffer().trace(1).entry.name, QStringLiteral("I_2"));
            QCOMPARE(trend->buffer().trace(1).position, 31);  // found where it is now
            QCOMPARE(panel.window(32)->settings_of(QStringLiteral("InputValue_1"))->format, DisplayFormat::Hexadecimal);
            QCOMPARE(trend->buffer().trace(0).row.format, DisplayFormat::Hexadecimal);
            QCOMPARE(trend->buffer().trace(0).y_range, std::make_optional(std::make_pair(-100.0, 100.0)));
            QCOMPARE(trend->buffer().window_ms(), 300'000);
            QCOMPARE(trend->trigger_setup().trace, 1);
            QCOMPARE(trend->trigger_setup().condition, TraceTrigger::Condition::Falls);
            QCOMPARE(trend->trigger_setup().length_ms, 2000);
            QVERIFY(trend->trigger_setup().repeat);
            QCOMPARE(boxes.shown.size(), 2);
            QVERIFY2(boxes.shown[0].startsWith(QStringLiteral("Question: ")), qPrintable(boxes.shown[0]));
            QVERIFY2(boxes.shown[1].startsWith(QStringLiteral("Warning: ")) && boxes.shown[1].contains(QStringLiteral("gone_io (device 31)"))
                         && !boxes.shown[1].contains(QStringLiteral("I_2")),
                     qPrintable(boxes.shown[1]));
            panel.refresh();
            QCOMPARE(trend->buffer().trace(0).row.format, DisplayFormat::Hexadecimal);  // the passes keep it

            const QString saved = files_.filePath(QStringLiteral("saved.json"));
            answer = saved;
            trend->findChild<QAction *>(QStringLiteral("act_setup_save"))->trigger();
            TraceSetup expected;
            expected.ios = {{32, QStringLiteral("InputValue_1"), DisplayFormat::Hexadecimal, std::make_pair(-100.0, 100.0)},
                            {31, QStringLiteral("I_2"), DisplayFormat::Decimal, std::nullopt}};
            expected.window_s = 300;
            expected.trigger = TraceSetup::Trigger{1, TraceTrigger::Condition::Falls, 0.5, 200, 2000, true};
            QCOMPARE(TraceSetup::load(saved), expected);

            boxes.shown.clear();
            answer = files_.filePath(QStringLiteral("no-setup.json"));
            QFile other(answer);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(R"({"format": "pellicon-watch-list", "version": 1})");
            other.close();
            trend->findChild<QAction *>(QStringLiteral("act_setup_load"))->trigger();
            QCOMPARE(boxes.shown.size(), 1);
            QVERIFY2(boxes.shown[0].startsWith(QStringLiteral("Error: ")) && boxes.shown[0].contains(QStringLiteral("no trace setup")),
                     qPrintable(boxes.shown[0]));
            QCOMPARE(trend->buffer().trace_count(), 2);
            FileDialogs::set_answerer({});
        }
        EmulatorSession::close(emulator, manager);
    }
};

QTEST_MAIN(TestTrendTools)
#include "tst_trendtools.moc"
