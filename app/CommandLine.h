// The program's command line: options, help and version texts, and the parsed record.
#pragma once

#include <QString>
#include <QStringList>

// Parsed options, filled once at start.
struct ParsedArgs {
    QString logfile;
    int verbose = 0;
    bool oss_licenses = false;
};

class CommandLine final {
public:
    // What start-up does after parsing.
    enum class Outcome { Run, PrintLicenses, Exit };

    struct Result {
        Outcome outcome = Outcome::Run;
        int exit_status = 0;
        QString out;  // text for standard output (help, version)
        QString err;  // text for standard error (usage errors)
        ParsedArgs args;
    };

    // `arguments` includes the program path as its first element, like argv.
    // `licence_option` offers --open-source-licenses (only when the licence file exists).
    static Result parse(const QStringList &arguments, bool licence_option);
    static QString help_text(bool licence_option);
    static QString usage_line();

    // The line under the usage line of the help text.
    static constexpr char DESCRIPTION[] =
        "Connects to Orvo controllers: runs their control programs and watches their status, logs and IO values.";
};
