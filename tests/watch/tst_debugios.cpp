#include "connection/ConnectionManager.h"
#include "support/BoxRecorder.h"
#include "support/PlainTextCheck.h"
#include "watch/DebugIos.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(IoList)

// The IO window of one device, fed with values in process-image form as the watch panel does.
class TestDebugIos : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<ConnectionManager> manager_;
    BoxRecorder recorder_;

    static IoEntry entry(const QString &name, int length, int address, int bit = -1, bool is_signed = false,
                         const QString &word_order = QStringLiteral("ignored"))
    {
        IoEntry e;
        e.name = name;
        e.byte_length = length;
        e.byte_address = address;
        e.bit_address = bit;
        e.is_signed = is_signed;
        e.word_order = word_order;
        return e;
    }

    template <typename T>
    static T *widget(DebugIos &window, const QString &name)
    {
        for (T *candidate : window.findChildren<T *>(name))
            return candidate;
        return nullptr;
    }

    // Types text key by key, as a keyboard would; also characters outside ASCII.
    static void type(QWidget *target, const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
    }

    // Inputs: a bit and an 8-byte text; outputs: a byte, a 4-byte word and an 8-byte text.
    static IoList inputs() { return {entry("I_1", 1, 0, 0), entry("I_text", 8, 1)}; }
    static IoList outputs() { return {entry("O_byte", 1, 9), entry("O_word", 4, 10), entry("O_text", 8, 14)}; }

    // Whether both panes show every name whole without scrolling sideways; else which is cut.
    [[nodiscard]] static bool names_in_view(DebugIos &window, QString *cut)
    {
        for (const char *pane : {"sca_inp", "sca_out"}) {
            auto *area = window.findChild<QScrollArea *>(QString::fromLatin1(pane));
            if (area->horizontalScrollBar()->isVisible()) {
                *cut = QString::fromLatin1(pane);
                return false;
            }
            for (QLabel *label : area->widget()->findChildren<QLabel *>()) {
                const int left = label->mapTo(area->viewport(), QPoint()).x();  // rows below may scroll
                if (label->width() < label->sizeHint().width() || left < 0 || left + label->width() > area->viewport()->width()) {
                    *cut = label->text();
                    return false;
                }
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        manager_ = std::make_unique<ConnectionManager>();
        set_cm(manager_.get());
        recorder_.answer = QMessageBox::Ok;
    }
    void cleanupTestCase() { set_cm(nullptr); }
    void init()
    {
        recorder_.clear();
        cm().update_settings([](OrvoSettings &record) { record.debug_formats.clear(); });
    }

    void rows_and_widgets()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        QCOMPARE(window.windowTitle(), QStringLiteral("3 - DIO"));
        QCOMPARE(window.findChild<QGroupBox *>(QStringLiteral("gb_io"))->title(), QStringLiteral("DIO: Inputs | Outputs"));
        QCOMPARE(window.device_length(), 22);
        // An input's bit reads at full contrast, but a click or a key does not change it.
        auto *input_bit = widget<QCheckBox>(window, "I_1");
        QVERIFY(input_bit->isEnabled());
        const bool before = input_bit->isChecked();
        QTest::mouseClick(input_bit, Qt::LeftButton);
        QTest::keyClick(input_bit, Qt::Key_Space);
        QCOMPARE(input_bit->isChecked(), before);
        QCOMPARE(input_bit->focusPolicy(), Qt::NoFocus);
        // A plain bit has no entries of its own, but it can be added to a trend.
        QCOMPARE(widget<QCheckBox>(window, "I_1")->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(widget<QLineEdit>(window, "I_text")->isReadOnly());
        QVERIFY(!widget<QDoubleSpinBox>(window, "O_byte")->isReadOnly());
        QCOMPARE(widget<QLabel>(window, "O_word")->styleSheet(), QString());  // first build: no red
    }

    // IO names come from the controller: they show as they are, never as markup.
    void io_names_show_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        DebugIos window(3, MARKUP, {entry(MARKUP, 1, 0, 0)}, {entry(MARKUP + "o", 4, 1)});
        const PlainTextCheck::Report report = PlainTextCheck::inspect(window);
        QVERIFY(report.places >= 2);
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    void names_show_in_full_at_the_initial_size_data()
    {
        QTest::addColumn<IoList>("ins");
        QTest::addColumn<IoList>("outs");
        QTest::newRow("texts and long names")
            << IoList{entry("gw_name", 8, 40), entry("core_temperature_of_the_cpu", 1, 3, -1, true)}
            << IoList{entry("gw_text_out", 8, 60), entry("gw_long_out", 4, 68, -1, true), entry("gw_relay", 1, 72, 0)};
        IoList many;  // more rows than the pane shows: its vertical scroll bar takes room too
        for (int i = 0; i < 40; ++i)
            many << entry(QStringLiteral("digital_input_channel_%1").arg(i + 1), 1, 100 + i / 8, i % 8);
        QTest::newRow("many rows") << many << IoList{entry("OutputValue_1", 2, 28)};
    }
    // At the window's first size no name is cut and no pane scrolls sideways.
    void names_show_in_full_at_the_initial_size()
    {
        QFETCH(IoList, ins);
        QFETCH(IoList, outs);
        DebugIos window(7, QStringLiteral("wide"), ins, outs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString cut;
        QVERIFY2(names_in_view(window, &cut), qPrintable(cut));
    }

    // A row switched to a wider format (a 4-byte binary text) widens the window, so that the
    // names beside the values stay in view.
    void a_wider_format_keeps_the_names_in_view()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        window.choose(QStringLiteral("O_word"), MenuChoice::FormatBinary, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString cut;
        QVERIFY2(names_in_view(window, &cut), qPrintable(cut));
    }

    void codec_cases_through_the_window()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        // Text row: ABC and five NULs of padding show as ABC, then the same bytes as a number.
        window.set_value(QStringLiteral("I_text"), QByteArray("ABC\0\0\0\0\0", 8));
        QCOMPARE(widget<QLineEdit>(window, "I_text")->text(), QStringLiteral("ABC"));
        window.choose(QStringLiteral("I_text"), MenuChoice::AsNumber, false);
        QCOMPARE(widget<QLineEdit>(window, "I_text")->text(), QStringLiteral("4407873"));

        // 200 unsigned, then signed: -56 and the range follows.
        window.set_value(QStringLiteral("O_byte"), QByteArray(1, char(200)));
        auto *spin = widget<QDoubleSpinBox>(window, "O_byte");
        QCOMPARE(spin->value(), 200.0);
        window.choose(QStringLiteral("O_byte"), MenuChoice::Signed, true);
        QCOMPARE(spin->value(), -56.0);
        QCOMPARE(spin->minimum(), -128.0);
        QCOMPARE(spin->maximum(), 127.0);

        // Word swap: 01 00 02 00 shows 131073, swapped 65538; 65539 is written as 01 00 03 00.
        window.set_value(QStringLiteral("O_word"), QByteArray("\x01\x00\x02\x00", 4));
        auto *word = widget<QDoubleSpinBox>(window, "O_word");
        QCOMPARE(word->value(), 131073.0);
        window.choose(QStringLiteral("O_word"), MenuChoice::SwapWordOrder, true);
        QCOMPARE(word->value(), 65538.0);
        word->setValue(65539);
        QCOMPARE(word->styleSheet(), QStringLiteral("background-color: yellow;"));
        QCOMPARE(window.get_value(QStringLiteral("O_word")).first, QVariant(QByteArray("\x01\x00\x03\x00", 4)));
        window.set_value(QStringLiteral("O_word"), QByteArray("\x01\x00\x03\x00", 4));
        QCOMPARE(word->value(), 65539.0);
        QCOMPARE(word->styleSheet(), QString());
    }

    // Typing into a text output stops at the IO's length in bytes of UTF-8, as text only.
    void text_input_is_limited_to_the_io_length()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        window.set_value(QStringLiteral("O_text"), QByteArray(8, '\0'));
        auto *edit = widget<QLineEdit>(window, "O_text");
        type(edit, QStringLiteral("HELLO WORLD"));
        QCOMPARE(edit->text(), QStringLiteral("HELLO WO"));
        QCOMPARE(window.get_value(QStringLiteral("O_text")).first, QVariant(QByteArray("HELLO WO")));
        edit->clear();
        const QString umlauts = QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f");  // 2 bytes each
        type(edit, umlauts + QStringLiteral("X"));
        QCOMPARE(edit->text(), umlauts);

        // As a number the row takes any text (a number that does not fit is logged when read).
        window.choose(QStringLiteral("O_text"), MenuChoice::AsNumber, false);
        edit->clear();
        type(edit, QStringLiteral("1234567890123"));
        QCOMPARE(edit->text(), QStringLiteral("1234567890123"));
        edit->clear();
        window.choose(QStringLiteral("O_text"), MenuChoice::AsText, false);
        type(edit, QStringLiteral("1234567890123"));
        QCOMPARE(edit->text(), QStringLiteral("12345678"));
    }

    void invalid_text_warns_once()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        window.set_value(QStringLiteral("O_text"), QByteArray("\xff\xfe\0\0\0\0\0\0", 8));
        window.set_value(QStringLiteral("O_text"), QByteArray("\xff\xfd\0\0\0\0\0\0", 8));
        QCOMPARE(recorder_.titles(), QStringList{QStringLiteral("Cannot use text format.")});
        QCOMPARE(window.settings_of(QStringLiteral("O_text"))->struct_type, QStringLiteral("number"));
    }

    void update_keeps_unchanged_rows()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        window.set_value(QStringLiteral("O_byte"), QByteArray(1, char(7)));
        window.set_value(QStringLiteral("O_word"), QByteArray(4, '\0'));
        widget<QDoubleSpinBox>(window, "O_word")->setValue(5);  // a pending edit, yellow
        QLineEdit *text_before = widget<QLineEdit>(window, "O_text");

        IoList changed = outputs();
        changed[0].is_signed = true;  // only the byte row changes
        QVERIFY(window.update_ios(inputs(), changed));
        QCOMPARE(widget<QLabel>(window, "O_byte")->styleSheet(), QStringLiteral("background-color: red;"));
        QCOMPARE(widget<QLabel>(window, "O_word")->styleSheet(), QString());
        QCOMPARE(widget<QDoubleSpinBox>(window, "O_word")->value(), 5.0);
        QCOMPARE(widget<QDoubleSpinBox>(window, "O_word")->styleSheet(), QStringLiteral("background-color: yellow;"));
        QCOMPARE(widget<QLineEdit>(window, "O_text"), text_before);
        window.reset_label_colors();
        QCOMPARE(widget<QLabel>(window, "O_byte")->styleSheet(), QString());

        // Another device length: the window stays as it is.
        IoList longer = outputs();
        longer.append(entry("O_more", 2, 40));
        QVERIFY(!window.update_ios(inputs(), longer));
        QVERIFY(!window.has_io(QStringLiteral("O_more")));
    }

    // A format from the menu shows the same bytes in the new format, in a line edit in the
    // spin box's place; what is typed in that format is read back as its bytes; decimal brings
    // the spin box back. The choice is remembered in the connection's record at once.
    void formats_from_the_menu()
    {
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
        const QString word = QStringLiteral("O_word");
        window.set_value(word, QByteArray("\xfe\xff\xff\xff", 4));
        QFormLayout *form = window.findChild<QFormLayout *>(QStringLiteral("form_out"));
        int place = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(widget<QLabel>(window, word), &place, &role);

        window.choose(word, MenuChoice::FormatHexadecimal, true);
        QVERIFY(!widget<QDoubleSpinBox>(window, word));
        auto *edit = widget<QLineEdit>(window, word);
        QVERIFY(edit);
        QCOMPARE(form->itemAt(place, QFormLayout::LabelRole)->widget(), edit);  // same row, same column
        QCOMPARE(edit->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(edit->text(), QStringLiteral("0xFFFFFFFE"));
        QCOMPARE(edit->styleSheet(), QString());
        QCOMPARE(cm().settings().debug_formats.value(word), QStringLiteral("hex"));

        // Typed in hex: changed, and read back as its bytes; a digit beyond the width is refused.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("0x1_0000_0010"));
        QCOMPARE(edit->text(), QStringLiteral("0x1_0000_001"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("0x10"));
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color: yellow;"));
        QCOMPARE(window.get_value(word).first, QVariant(QByteArray("\x10\x00\x00\x00", 4)));

        // Binary and float show the typed value (now the row's value) in their way.
        window.choose(word, MenuChoice::FormatBinary, true);
        QCOMPARE(widget<QLineEdit>(window, word), edit);  // still a line edit: kept
        QCOMPARE(edit->text(), QStringLiteral("0b00000000_00000000_00000000_00010000"));
        if (qEnvironmentVariableIsSet("PELLICON_GRAB")) {  // to look at the window
            window.show();
            QCoreApplication::processEvents();
            window.grab().save(qEnvironmentVariable("PELLICON_GRAB") + QStringLiteral("/win_debugios_binary.png"));
        }
        window.choose(word, MenuChoice::FormatFloat, true);
        QCOMPARE(edit->text(), QStringLiteral("2.2e-44"));
        edit->setText(QStringLiteral("-1.5"));
        QCOMPARE(window.get_value(word).first, QVariant(QByteArray("\x00\x00\xc0\xbf", 4)));
        QCOMPARE(cm().settings().debug_formats.value(word), QStringLiteral("float"));

        // A text that means no value is never read back as bytes, and stays marked.
        edit->setText(QStringLiteral("-"));
        QVERIFY(!window.get_value(word).first.isValid());
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color: yellow;"));
        window.reset_change_value_colors(word);
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color: yellow;"));

        // Decimal: a spin box again, with the value last shown, and no entry in the record.
        window.choose(word, MenuChoice::FormatDecimal, true);
        auto *spin = widget<QDoubleSpinBox>(window, word);
        QVERIFY(spin);
        QCOMPARE(form->itemAt(place, QFormLayout::LabelRole)->widget(), spin);
        QCOMPARE(spin->value(), 16.0);
        QVERIFY(!cm().settings().debug_formats.contains(word));
        spin->setValue(7);
        QCOMPARE(spin->styleSheet(), QStringLiteral("background-color: yellow;"));

        // A text row in a format is a number row.
        window.choose(QStringLiteral("O_text"), MenuChoice::FormatHexadecimal, true);
        QCOMPARE(window.settings_of(QStringLiteral("O_text"))->struct_type, QStringLiteral("number"));
        QCOMPARE(widget<QLineEdit>(window, "O_text")->text(), QStringLiteral("0x0000000000000000"));
        window.choose(QStringLiteral("O_text"), MenuChoice::AsText, false);
        QVERIFY(!cm().settings().debug_formats.contains(QStringLiteral("O_text")));
    }

    // A new window of the same connection, and a row made anew by a reload, show an IO in its
    // remembered format where the IO can have it; a row hidden by the filter stays hidden when
    // its widget changes.
    void remembered_formats_come_back()
    {
        cm().update_settings([](OrvoSettings &record) {
            record.debug_formats = {{"O_byte", "bin"}, {"I_text", "float"}, {"O_word", "float"}};
        });
        {
            DebugIos window(3, QStringLiteral("DIO"), inputs(), outputs());
            window.set_value(QStringLiteral("O_byte"), QByteArray(1, '\x81'));
            QCOMPARE(widget<QLineEdit>(window, "O_byte")->text(), QStringLiteral("0b10000001"));
            window.set_value(QStringLiteral("I_text"), QByteArray("\0\0\0\0\0\0\xf0\x3f", 8));
            QCOMPARE(widget<QLineEdit>(window, "I_text")->text(), QStringLiteral("1"));
            QVERIFY(widget<QLineEdit>(window, "I_text")->isReadOnly());
            QVERIFY(widget<QLineEdit>(window, "O_word"));

            // The reload remakes the byte row (its sign changed) and keeps its format.
            IoList changed = outputs();
            changed[0].is_signed = true;
            QVERIFY(window.update_ios(inputs(), changed));
            QVERIFY(widget<QLineEdit>(window, "O_byte"));

            IoFilter filter;
            filter.set_text(QStringLiteral("text"));
            window.apply_filter(filter, 0);
            window.choose(QStringLiteral("O_word"), MenuChoice::FormatDecimal, true);
            QVERIFY(widget<QDoubleSpinBox>(window, "O_word")->isHidden());
            QVERIFY(!window.row_shown(QStringLiteral("O_word")));
        }
        // An IO that became 2 bytes long cannot be a float: decimal.
        IoList outs = outputs();
        outs[1].byte_length = 2;
        cm().update_settings([](OrvoSettings &record) { record.debug_formats.insert("O_word", "float"); });
        DebugIos window(3, QStringLiteral("DIO"), inputs(), outs);
        QVERIFY(widget<QDoubleSpinBox>(window, "O_word"));
        cm().update_settings([](OrvoSettings &record) { record.debug_formats.clear(); });
    }

    void closing_remembers_the_geometry()
    {
        DebugIos window(31, QStringLiteral("DIO"), inputs(), outputs());
        QSignalSpy closed(&window, &DebugIos::device_closed);
        window.show();
        window.close();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toInt(), 31);
        QVERIFY(!cm().settings().debug_geos.value(31).isEmpty());
    }
};

QTEST_MAIN(TestDebugIos)
#include "tst_debugios.moc"
