/*
 * Tests the licence list and the two information dialogs against files written to a temporary
 * folder and against the emulator. license_list::parse and detail_html are checked on their own.
 * OssLicenses takes the path of a JSON array of component objects, fills a sortable table when it
 * opens or when load_licenses is called, and shows the selected entry in a text browser. OrvoInfo
 * reads the service's version, file list and method list through the ConnectionManager registered
 * with set_cm, which each test sets and clears again. Modal dialogs are driven through while_open.
 */
#include "app/LicenseList.h"
#include "app/OrvoInfo.h"
#include "app/OssLicenses.h"
#include "connection/ConnectionManager.h"
#include "support/Emulator.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <functional>

namespace {

QJsonObject component(const QString &name, const QString &license, const QString &text = {})
{
    // Version is "1." plus the length of the name, e.g. "Gamma" gives "1.5", which the detail
    // check relies on; LicenseText defaults to two lines.
    return {{"Name", name},
            {"Version", "1." + QString::number(name.size())},
            {"License", license},
            {"Author", name + " authors"},
            {"URL", "https://example.org/" + name.toLower()},
            {"Description", "The " + name + " component."},
            {"LicenseText", text.isEmpty() ? name + " licence, line one\nline two" : text}};
}

[[nodiscard]] bool write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // True only when the file opened, was truncated and took every byte.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList list_texts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Runs `check` while `dialog` is open modally, then closes it, also when a check failed; true
// when the dialog was open and every check held.
[[nodiscard]] bool while_open(QDialog &dialog, const std::function<void()> &check, const std::function<int()> &open)
{
    bool checked = false;
    // The timer runs only once open() has entered the dialog's event loop; its context is the
    // dialog, so it is dropped if the dialog goes first.
    QTimer::singleShot(0, &dialog, [&] {
        // A failed QCOMPARE returns early from check, so the guard, not a last line, must reject
        // the dialog, or open() would never return.
        const auto close = qScopeGuard([&] { dialog.reject(); });
        checked = dialog.isVisible();
        check();
    });
    // Blocks until the guard rejects the dialog.
    open();
    // Both are needed: checks inside an unopened dialog never ran, and a failed check does not
    // stop the caller by itself.
    return checked && !QTest::currentTestFailed();
}

// With PELLICON_SCREENSHOTS set to a folder, dialogs are saved there as PNG to be looked at.
void save_look(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("PELLICON_SCREENSHOTS");
    // Without the variable nothing is shown or saved.
    if (dir.isEmpty())
        return;
    widget.show();
    // Lets the widget lay itself out before it is grabbed.
    QCoreApplication::processEvents();
    if (!widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
        qWarning("Could not save the look of %s", qPrintable(name));
}

}  // namespace

class TestInfoDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString licence_file(const QJsonArray &entries, const QString &name = QStringLiteral("oss.json"))
    {
        const QString path = dir_.filePath(name);
        // Every check depends on this file, so a write failure aborts the run.
        if (!write_file(path, QJsonDocument(entries).toJson()))
            qFatal("Cannot write %s", qPrintable(path));
        return path;
    }

    static QJsonArray three_components()
    {
        return {component("Alpha", "MIT"), component("Beta", "Apache-2.0"), component("Gamma", "BSD-3-Clause")};
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        // Every licence file and the redirected config folder live in dir_.
        QVERIFY(dir_.isValid());
        // A connection saves its record when it ends: keep that away from the user's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
    }

    // ---- licence list and detail view without a window

    void detail_view_shows_fields_as_text_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("href");  // empty: no link at all
        // The "&" of the query is escaped to "&amp;" inside the href.
        QTest::newRow("https") << "https://example.org/a?b=1&c=2" << "https://example.org/a?b=1&amp;c=2";
        QTest::newRow("http") << "http://example.org/" << "http://example.org/";
        // Schemes other than http and https, a quote that would end the attribute, and an empty
        // URL give no link; the URL is then shown as escaped text only.
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("quote breaks out") << "https://example.org/\" onclick=\"x" << "";
        QTest::newRow("empty") << "" << "";
    }

    void detail_view_shows_fields_as_text()
    {
        QFETCH(QString, url);
        QFETCH(QString, href);
        // Every field carries markup, so each must come out escaped; the licence text adds leading
        // spaces, CRLF and LF.
        LicenseEntry entry{"<b>Name</b>", "2 & 3", "<i>MIT</i>", "A <a href=x>b</a>", url,
                           "<script>x</script>", "  Centred title\r\nfirst <line>\nsecond"};
        const QString html = license_list::detail_html(entry);
        QVERIFY(html.startsWith("<h2>&lt;b&gt;Name&lt;/b&gt;</h2><p>&lt;script&gt;x&lt;/script&gt;</p>"));
        QVERIFY(html.contains("<li>Version: 2 &amp; 3</li><li>Author: A &lt;a href=x&gt;b&lt;/a&gt;</li>"));
        QVERIFY(html.contains("<h3>License: &lt;i&gt;MIT&lt;/i&gt;</h3>"));
        // Both line endings become <br/> and the leading spaces stay, inside the code element.
        QVERIFY(html.contains(">  Centred title<br/>first &lt;line&gt;<br/>second</code>"));
        QCOMPARE(html.count("<a "), href.isEmpty() ? 0 : 1);
        if (!href.isEmpty())
            QVERIFY2(html.contains("<li>URL: <a href=\"" + href + "\">" + url.toHtmlEscaped() + "</a></li>"), qPrintable(html));
        else
            QVERIFY(html.contains("<li>URL: " + url.toHtmlEscaped() + "</li>"));
    }

    void licence_file_fields()
    {
        // Absent fields stay empty, a numeric version is shown as written.
        const auto entries = license_list::parse(R"([{"Name": "inih", "Version": 55}, {}])");
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].name, QStringLiteral("inih"));
        QCOMPARE(entries[0].version, QStringLiteral("55"));
        QVERIFY(entries[0].license.isEmpty() && entries[0].license_text.isEmpty() && entries[1].name.isEmpty());
    }

    // ---- licence dialog

    void three_entries_give_three_rows_that_sort_together()
    {
        OssLicenses dialog(licence_file(three_components()));
        auto *table = dialog.findChild<QTableWidget *>("tb_oss_licenses");
        // Filled while sorted by name: every row must still pair a name with its own licence.
        table->sortByColumn(0, Qt::DescendingOrder);
        // The table already has three rows while the dialog is open, so opening loads the file
        // even with sorting active.
        QVERIFY(while_open(dialog, [&] { QCOMPARE(table->rowCount(), 3); }, [&] { return dialog.exec(); }));

        const QMap<QString, QString> licences{{"Alpha", "MIT"}, {"Beta", "Apache-2.0"}, {"Gamma", "BSD-3-Clause"}};
        // By licence ascending, Apache-2.0, BSD-3-Clause, MIT gives Beta, Gamma, Alpha; descending
        // gives the reverse.
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            table->sortByColumn(1, order);
            QStringList names;
            for (int row = 0; row < 3; ++row) {
                const QTableWidgetItem *name = table->item(row, 0);
                const QTableWidgetItem *licence = table->item(row, 1);
                names << name->text();
                QCOMPARE(licence->text(), licences.value(name->text()));
                QCOMPARE(licence->toolTip(), licence->text());
                // The same UserRole value on both cells ties each row's items to one entry after
                // any sort.
                QCOMPARE(name->data(Qt::UserRole), licence->data(Qt::UserRole));
            }
            QCOMPARE(names, order == Qt::AscendingOrder ? QStringList({"Beta", "Gamma", "Alpha"})
                                                        : QStringList({"Alpha", "Gamma", "Beta"}));
        }
        save_look(dialog, "diag_oss_licenses");
    }

    void selecting_a_row_shows_its_details()
    {
        OssLicenses dialog(licence_file(three_components()));
        // load_licenses fills the table without opening the dialog.
        dialog.load_licenses();
        auto *table = dialog.findChild<QTableWidget *>("tb_oss_licenses");
        auto *text = dialog.findChild<QTextBrowser *>("txt_license");
        table->sortByColumn(1, Qt::AscendingOrder);  // Beta, Gamma, Alpha

        // Row 1 is Gamma after this sort.
        table->setCurrentCell(1, 1);
        const QString gamma = text->toPlainText();
        QVERIFY(gamma.startsWith("Gamma\nThe Gamma component.\n"));
        QVERIFY(gamma.contains("Version: 1.5\nAuthor: Gamma authors\nURL: https://example.org/gamma\n"));
        QVERIFY(gamma.contains("License: BSD-3-Clause\nGamma licence, line one\nline two"));
        // The URL appears once as a link in the shown document.
        QCOMPARE(text->document()->toHtml().count("href=\"https://example.org/gamma\""), 1);

        table->setCurrentCell(0, 0);
        QVERIFY(text->toPlainText().startsWith("Beta\n"));
        // The second showing of an entry looks exactly like the first.
        table->setCurrentCell(1, 0);
        QCOMPARE(text->toPlainText(), gamma);
        table->selectRow(2);
        QVERIFY(text->toPlainText().startsWith("Alpha\n"));
        // selectRow must update the details too, not only setCurrentCell.
        table->selectRow(1);
        QCOMPARE(text->toPlainText(), gamma);
    }

    void markup_in_the_file_stays_text()
    {
        OssLicenses dialog(licence_file({component("<b>Bold</b>", "<img src=x>")}));
        dialog.load_licenses();
        auto *table = dialog.findChild<QTableWidget *>("tb_oss_licenses");
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("<b>Bold</b>"));
        const QString tip = table->item(0, 1)->toolTip();
        // The tool tip holds the licence escaped: no raw tag, yet shown as HTML it reads as the
        // original text.
        QVERIFY(!tip.contains("<img"));
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), QStringLiteral("<img src=x>"));
        table->setCurrentCell(0, 0);
        QVERIFY(dialog.findChild<QTextBrowser *>("txt_license")->toPlainText().startsWith("<b>Bold</b>\n"));
    }

    void broken_licence_file_is_logged_and_tried_again_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: the path is a folder, which cannot be read
        QTest::newRow("not JSON") << QByteArray("[{\"Name\": \"x\",");
        QTest::newRow("not a list") << QByteArray(R"({"Name": "x"})");
        QTest::newRow("entry not an object") << QByteArray(R"([{"Name": "x"}, "y"])");
        QTest::newRow("unreadable") << QByteArray();
    }

    void broken_licence_file_is_logged_and_tried_again()
    {
        QFETCH(QByteArray, content);
        const QString path = dir_.filePath("broken.json");
        // A previous row may have left either a file or a folder at this path, so both are
        // cleared.
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (content.isEmpty())
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(write_file(path, content));

        OssLicenses dialog(path);
        auto *table = dialog.findChild<QTableWidget *>("tb_oss_licenses");
        // The critical message is expected; if it is missing, or worded otherwise, the test fails.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not load oss license file: '.+'$"));
        dialog.load_licenses();
        QCOMPARE(table->rowCount(), 0);

        // Mended on disk: the next opening loads it.
        QDir(path).removeRecursively();
        licence_file(three_components(), "broken.json");
        dialog.load_licenses();
        QCOMPARE(table->rowCount(), 3);
    }

    void action_offered_only_with_the_file()
    {
        OssLicenses without(dir_.filePath("missing.json"));
        // Without the file the action stays hidden.
        QVERIFY(!without.action_start()->isVisible());

        OssLicenses with(licence_file(three_components()));
        QAction *action = with.action_start();
        QVERIFY(action->isVisible());
        QCOMPARE(action->text(), QStringLiteral("More licenses"));
        QCOMPARE(action->toolTip(), QStringLiteral("Show more open source software licenses"));
        auto *table = with.findChild<QTableWidget *>("tb_oss_licenses");
        // Triggering the action opens the dialog modally; open returns 0 because trigger returns
        // nothing, and the visibility check shows the dialog did open.
        QVERIFY(while_open(with, [&] { QCOMPARE(table->rowCount(), 3); }, [&] { action->trigger(); return 0; }));
    }

    // ---- info dialog

    void info_without_connection()
    {
        ConnectionManager manager;
        // The dialog finds its manager through set_cm, cleared at the end.
        set_cm(&manager);
        OrvoInfo dialog(QStringLiteral("0.12.0"));
        auto *version = dialog.findChild<QLabel *>("lbl_version_control");
        auto *list = dialog.findChild<QListWidget *>("lst_files");
        QCOMPARE(version->text(), QStringLiteral("0.12.0"));
        // The list says what it lists.
        QCOMPARE(dialog.findChild<QLabel *>("lbl_files")->buddy(), list);
        // The service's version and the list are compared only after the dialog has been open
        // once.
        QVERIFY(while_open(dialog, [] {}, [&] { return dialog.exec(); }));
        QCOMPARE(dialog.findChild<QLabel *>("lbl_version_kelmond")->text(), QStringLiteral("-"));
        QCOMPARE(list_texts(list), QStringList{"Not connected"});

        // A left click leaves the list alone; each middle click swaps between the file list and
        // the method list.
        QTest::mouseClick(version, Qt::LeftButton);
        QCOMPARE(list_texts(list), QStringList{"Not connected"});
        QTest::mouseClick(version, Qt::MiddleButton);
        QCOMPARE(list_texts(list), QStringList{});  // the method list, empty without a service
        QTest::mouseClick(version, Qt::MiddleButton);
        QCOMPARE(list_texts(list), QStringList{"Not connected"});
        set_cm(nullptr);
    }

    void info_against_the_service()
    {
        Emulator emulator;
        QVERIFY(emulator.start());
        emulator.control("set_version", {"0.11.2"});
        QDir program(emulator.state_dir() + "/program");
        QVERIFY(program.mkpath("lib"));
        // Files in a subfolder must appear with their relative path.
        for (const char *name : {"start.py", "Config.txt", "lib/helpers.py"})
            QVERIFY(write_file(program.filePath(name), "x"));

        ConnectionManager manager;
        set_cm(&manager);
        QVERIFY(manager.kelmond_connect(emulator.tcp_record()));
        OrvoInfo dialog(QStringLiteral("0.12.0"));
        auto *list = dialog.findChild<QListWidget *>("lst_files");
        // refresh fills the dialog without opening it.
        dialog.refresh();
        QCOMPARE(dialog.findChild<QLabel *>("lbl_version_kelmond")->text(), QStringLiteral("0.11.2"));
        // Sorted by name, the subfolder path among them.
        QCOMPARE(list_texts(list), (QStringList{"Config.txt", "lib/helpers.py", "start.py"}));
        save_look(dialog, "diag_orvoinfo");

        QTest::mouseClick(dialog.findChild<QLabel *>("lbl_version_control"), Qt::MiddleButton);
        // Sorted, since the dialog's list is compared in order.
        QStringList methods = manager.xml_funcs();
        methods.sort();
        QCOMPARE(list_texts(list), methods);
        QVERIFY(methods.contains("get_filelist"));

        // A failing or nonsensical answer gives the explanation instead of a list.
        for (const char *kind : {"fault", "wrongtypes"}) {
            // The emulator misbehaves in the named way for the next call of the file list.
            emulator.control("misbehave", {kind, 1});
            if (QByteArray(kind) == "wrongtypes")
                QTest::ignoreMessage(QtWarningMsg, "The service's file list is not a list");
            QCOMPARE(OrvoInfo::list_items(manager, false), QStringList{"Cannot load file list."});
        }
        // Disconnected before set_cm(nullptr), so the manager is unregistered only after its
        // connection has ended.
        manager.kelmond_disconnect();
        set_cm(nullptr);
    }
};

QTEST_MAIN(TestInfoDialogs)
#include "tst_infodialogs.moc"
