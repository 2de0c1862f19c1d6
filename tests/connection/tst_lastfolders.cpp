#include "connection/LastFolders.h"
#include "connection/SettingsStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Where file dialogs start: a connection's own folder, the last folder of the purpose, or the
// user's documents, but never the program's working directory.
class TestLastFolders : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir config_;
    QTemporaryDir work_;
    std::unique_ptr<SettingsStore> store_;
    int next_store_ = 0;

    QString in_home(const QString &name) const { return QDir(home_.path()).filePath(name); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        qputenv("HOME", QFile::encodeName(home_.path()));
        qunsetenv("XDG_DOCUMENTS_DIR");
        QVERIFY(QDir(home_.path()).mkpath(QStringLiteral("projects/plant")));
        // The tests run from a folder of their own: nothing may start there.
        QVERIFY(QDir::setCurrent(work_.path()));
    }
    void init() { store_ = std::make_unique<SettingsStore>(QStringLiteral("test"), QStringLiteral("folders%1").arg(next_store_++)); }

    void first_time_starts_in_documents_or_home()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(LastFolders::first_folder(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
        QVERIFY(!LastFolders::first_folder().startsWith(work_.path()));
    }

    void start_path_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<bool>("folder_wanted");
        QTest::addColumn<bool>("remembered");  // the purpose has a last folder: projects/plant
        QTest::addColumn<QString>("expected");  // relative: in the home folder; "FIRST": first_folder()
        // The record's own folder wins when it exists.
        QTest::newRow("connection's file") << in_home("projects/old.zip") << false << true << "projects/old.zip";
        QTest::newRow("connection's folder") << in_home("projects") << true << true << "projects";
        // Record defaults ("."), bare names and gone folders never mean the working directory.
        QTest::newRow("dot, remembered") << "." << true << true << "projects/plant";
        QTest::newRow("dot, first time") << "." << true << false << "FIRST";
        QTest::newRow("bare name, remembered") << "Plant.rsc" << false << true << "projects/plant/Plant.rsc";
        QTest::newRow("bare name, first time") << "Plant.rsc" << false << false << "FIRST/Plant.rsc";
        QTest::newRow("folder gone") << in_home("gone/x.img") << false << true << "projects/plant/x.img";
        QTest::newRow("nothing") << "" << false << true << "projects/plant";
    }

    void start_path()
    {
        QFETCH(QString, suggested);
        QFETCH(bool, folder_wanted);
        QFETCH(bool, remembered);
        QFETCH(QString, expected);
        LastFolders folders(store_.get());
        if (remembered)
            folders.remember(QStringLiteral("lumexa"), in_home("projects/plant/before.rsc"));
        expected.replace(QStringLiteral("FIRST"), LastFolders::first_folder());
        if (QDir::isRelativePath(expected))
            expected = in_home(expected);
        QCOMPARE(folders.start_path(QStringLiteral("lumexa"), suggested, folder_wanted), expected);
    }

    // Each purpose keeps its own folder; a chosen folder is kept as itself.
    void purposes_are_apart()
    {
        LastFolders folders(store_.get());
        folders.remember(QStringLiteral("snapshots"), in_home("projects/s.json"));
        folders.remember(QStringLiteral("file_manager"), in_home("projects/plant"), true);
        QCOMPARE(folders.start_path(QStringLiteral("snapshots"), {}), in_home("projects"));
        QCOMPARE(folders.start_path(QStringLiteral("file_manager"), {}, true), in_home("projects/plant"));
        QCOMPARE(folders.start_path(QStringLiteral("trend"), QStringLiteral("t.csv")),
                 QDir(LastFolders::first_folder()).filePath(QStringLiteral("t.csv")));
    }
};

QTEST_GUILESS_MAIN(TestLastFolders)
#include "tst_lastfolders.moc"
