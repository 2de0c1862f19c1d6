/*
 * Checks that text from outside reaches the user as plain text, through PlainText::tool_tip,
 * PlainText::set_label and the real boxes opened by MessageBoxes. PlainTextCheck supplies a markup
 * sample and reports how a widget would show a text.
 */
#include "support/PlainTextCheck.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

// Texts from outside shown as plain text: the tool-tip helper, and the real message boxes of the
// message-box seam.
class TestPlainText : public QObject {
    Q_OBJECT

private slots:
    void tool_tips_show_the_text_as_it_is_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("plain") << "orvo.local:55123" << true;
        QTest::newRow("comparison that looks like a tag") << "a < b and c > d" << false;
        QTest::newRow("image") << PlainTextCheck::MARKUP << false;
        QTest::newRow("paragraph with lines") << "<p>first\n  second</p>" << false;
        QTest::newRow("entity") << "<b>&lt;&amp;</b>" << false;
        QTest::newRow("empty") << "" << true;
    }

    void tool_tips_show_the_text_as_it_is()
    {
        QFETCH(QString, text);
        const QString tip = PlainText::tool_tip(text);
        // A tool tip may pass plain text unchanged and must rewrite text that would be read as
        // markup. Either way, what it shows must be the original text.
        QTEST(tip == text, "unchanged");
        QCOMPARE(PlainTextCheck::shown(tip), text);
    }

    void labels_show_the_text_as_it_is()
    {
        QLabel label;
        PlainText::set_label(label, PlainTextCheck::MARKUP);
        QCOMPARE(PlainTextCheck::shown(label.text(), label.textFormat()), PlainTextCheck::MARKUP);
    }

    // The real boxes behind the seam, driven by a timer: every kind shows its text as it is.
    void message_boxes_show_the_text_as_it_is()
    {
        // With an empty answerer the calls below open real QMessageBox dialogs, which the timer
        // closes.
        MessageBoxes::set_answerer({});
        QStringList seen;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const PlainTextCheck::Report report = PlainTextCheck::inspect(*box);
            seen << QStringLiteral("%1 %2").arg(report.places).arg(report.as_markup.join(QLatin1Char(';')));
            // Escape shuts each box through its escape button, so question returns false and ask
            // returns Cancel.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        timer.start();
        const QString text = QStringLiteral("The service answered:\n") + PlainTextCheck::MARKUP;
        MessageBoxes::information(nullptr, QStringLiteral("Information"), text);
        MessageBoxes::warning(nullptr, QStringLiteral("Warning"), text);
        MessageBoxes::critical(nullptr, QStringLiteral("Error"), text);
        QVERIFY(!MessageBoxes::question(nullptr, QStringLiteral("Question"), text));
        QCOMPARE(MessageBoxes::ask(nullptr, QStringLiteral("Question"), text, QMessageBox::Yes | QMessageBox::Cancel,
                                   QMessageBox::Cancel),
                 QMessageBox::Cancel);
        // Each of the five boxes must report one place holding the text and none showing it as
        // markup, which gives "1 " per box.
        QCOMPARE(seen, QStringList(QVector<QString>(5, QStringLiteral("1 ")).toList()));
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
