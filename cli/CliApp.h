// pellicon-cli: the saved controllers from scripts and CI, without a window. Same settings
// store and credential store as the program. Output as aligned text for people or JSON for
// scripts; the exit status says what failed (see ExitCode.h and the man page).
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include "iodata/IoValueText.h"

#include <functional>
#include <memory>

class OrvoSettings;
class QCommandLineParser;
class SshAccess;
struct BatchResult;
struct CliCommand;

class CliApp final {
public:
    struct Streams {
        QTextStream &out;
        QTextStream &err;
        bool progress = false;  // standard error is a terminal: show progress there
        // Reads the SSH password for --password-stdin (one line, without its line feed).
        std::function<QString()> read_password;
    };

    explicit CliApp(Streams streams);
    ~CliApp();

    // `arguments` as argv, the program first. Returns the exit status.
    int run(const QStringList &arguments);

    static QString usage();

private:
    int list(const QList<OrvoSettings> &records);
    int status(const QList<OrvoSettings> &records);
    int program(const QString &command, const QList<OrvoSettings> &records);
    int download(const OrvoSettings &record, const QString &directory, const QString &format, bool lumexa);

    int upload(const QString &archive, const QList<OrvoSettings> &records, bool remove_all, bool allow_skipped);
    int get(const OrvoSettings &record, const QStringList &ios, IoValueText::Format format);
    int set(const OrvoSettings &record, const QStringList &assignments, IoValueText::Format format);
    int log(const OrvoSettings &record, bool service, bool follow);
    int snapshot(const OrvoSettings &record, const QString &path);

    // One line or JSON object per controller; returns the exit status.
    int report_batch(const QVector<BatchResult> &results);
    static int exit_status(int failed, int unreachable);
    // The failure of a call to one controller on standard error; returns the exit status.
    int report_failure(const OrvoSettings &record, const std::exception &error);

    void print_json(const QJsonValue &value);
    void progress(int done, int total);
    void end_progress();

    Streams io_;
    bool json_ = false;
    int timeout_s_ = 0;  // 0: each connection's own timeout
    int in_flight_ = 64;
    std::unique_ptr<SshAccess> ssh_;
    bool progress_shown_ = false;
};
