// What the transfer window tests share: the emulator as the service, a connection to it, and
// the message boxes and file dialogs answered by the test.
#pragma once

#include "Archives.h"
#include "connection/ConnectionManager.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "transfer/UploadConfirm.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QQueue>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

struct TransferFixture {
    QTemporaryDir config;
    QTemporaryDir work;  // the test's own files
    std::unique_ptr<Emulator> emulator;
    std::unique_ptr<ConnectionManager> manager;
    BoxRecorder recorder;
    QStringList &boxes = recorder.shown;               // "title: text" of each box shown
    QQueue<QMessageBox::StandardButton> &answers = recorder.answers;  // answers to questions, Yes when empty
    QList<FileDialogs::Request> dialogs;               // file dialogs asked for
    QString chosen;                                    // the path every file dialog answers
    // What each confirmation before an upload showed, and how the next ones are answered.
    QList<UploadPreview::Preview> previews;
    int confirm_answer = QDialog::Accepted;

    void init_test_case()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // The history of replaced programs lives under the data location.
        qputenv("XDG_DATA_HOME", QFile::encodeName(config.filePath(QStringLiteral("data"))));
        Q_INIT_RESOURCE(resources);
        recorder.answer = QMessageBox::Yes;
        FileDialogs::set_answerer([this](const FileDialogs::Request &request) {
            dialogs << request;
            return chosen;
        });
        UploadConfirm::set_answerer([this](UploadConfirm &dialog) {
            previews << dialog.preview();
            return confirm_answer;
        });
    }

    // A fresh emulator at `level` and a connection to it.
    bool connect(int level = 4, const QStringList &emulator_args = {})
    {
        recorder.clear();
        answers.clear();
        dialogs.clear();
        chosen.clear();
        previews.clear();
        confirm_answer = QDialog::Accepted;
        emulator = std::make_unique<Emulator>();
        if (!emulator->start(emulator_args + QStringList{QStringLiteral("--xmlmodus"), QString::number(level)}))
            return false;
        manager = std::make_unique<ConnectionManager>();
        set_cm(manager.get());
        if (!manager->kelmond_connect(emulator->tcp_record()))
            return false;
        emulator->take_calls();
        return true;
    }

    void disconnect()
    {
        manager->kelmond_disconnect();
        set_cm(nullptr);
        manager.reset();
        emulator.reset();
    }

    QString program_dir() const { return emulator->state_dir() + QStringLiteral("/program"); }
    QStringList program_files() const { return tree_of(program_dir()); }
    int calls_of(const QString &method) { return emulator->take_calls().count(method); }
};
