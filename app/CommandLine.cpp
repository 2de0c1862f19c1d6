/*
 * Builds the option list, the help text and the parse result from one table of QCommandLineOption
 * values, which parse() and help_text() each create afresh, so the options offered and the options
 * documented always match. parse() turns the argument list into a Result: a usage error exits with
 * status 2 and text for standard error, help and version exit with text for standard output, and
 * otherwise the log file, verbosity and licence flag go into ParsedArgs. Help is checked before
 * version, so "--help --version" prints only the help.
 */
#include "app/CommandLine.h"

#include "app/proginit.h"

#include <QCommandLineParser>

namespace {

struct OptionTable {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Displays help on commandline options.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Displays version information.")};
    QCommandLineOption logfile{{QStringLiteral("f"), QStringLiteral("logfile")},
                               QStringLiteral("save log entries to this file"), QStringLiteral("logfile")};
    QCommandLineOption verbose{{QStringLiteral("v"), QStringLiteral("verbose")},
                               QStringLiteral("switch on verbose logging")};
    QCommandLineOption licenses{QStringLiteral("open-source-licenses"),
                                QStringLiteral("print packed open-source-licenses and exit")};

    QList<QCommandLineOption> offered(bool licence_option) const
    {
        QList<QCommandLineOption> list{help, version, logfile, verbose};
        if (licence_option)
            list.append(licenses);
        return list;
    }
};

// One-letter names get one dash and longer names two, and a value name is appended, giving "-f,
// --logfile <logfile>".
QString option_synopsis(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
    return text;
}

}  // namespace

QString CommandLine::usage_line()
{
    return QStringLiteral("Usage: %1 [options]").arg(QString::fromLatin1(proginit::programname));
}

QString CommandLine::help_text(bool licence_option)
{
    const OptionTable table;
    const QList<QCommandLineOption> options = table.offered(licence_option);
    // width is the longest synopsis, so every description starts in the same column: with "-f,
    // --logfile <logfile>" (23 characters) the longest, "--version" is padded to 23.
    int width = 0;
    for (const auto &option : options)
        width = std::max(width, static_cast<int>(option_synopsis(option).size()));
    QString text = usage_line() + QLatin1Char('\n') + QString::fromLatin1(DESCRIPTION) + QStringLiteral("\n\nOptions:\n");
    for (const auto &option : options)
        text += QStringLiteral("  ") + option_synopsis(option).leftJustified(width) + QStringLiteral("  ")
                + option.description() + QLatin1Char('\n');
    return text;
}

CommandLine::Result CommandLine::parse(const QStringList &arguments, bool licence_option)
{
    const OptionTable table;
    QCommandLineParser parser;
    // Compacted short options make "-vv" two -v flags; the verbosity count below depends on this.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(table.offered(licence_option));

    Result result;
    QString error;
    // A parse error comes first; otherwise any leftover positional argument is refused, so "prog
    // extra" gives "unrecognized arguments: extra".
    if (!parser.parse(arguments))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("unrecognized arguments: %1").arg(parser.positionalArguments().join(QLatin1Char(' ')));
    if (!error.isEmpty()) {
        result.outcome = Outcome::Exit;
        result.exit_status = 2;
        result.err = usage_line() + QLatin1Char('\n') + QString::fromLatin1(proginit::programname)
                     + QStringLiteral(": error: ") + error + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(table.help)) {
        result.outcome = Outcome::Exit;
        result.out = help_text(licence_option);
        return result;
    }
    if (parser.isSet(table.version)) {
        result.outcome = Outcome::Exit;
        result.out = QStringLiteral("%1 %2\n").arg(QString::fromLatin1(proginit::programname),
                                                   QString::fromLatin1(proginit::program_version));
        return result;
    }
    // When -f is given more than once, the last value counts.
    if (parser.isSet(table.logfile))
        result.args.logfile = parser.values(table.logfile).constLast();
    // optionNames() lists each occurrence under the name used, so "-v --verbose" and "-vv" both
    // give 2.
    result.args.verbose = static_cast<int>(parser.optionNames().count(QStringLiteral("v"))
                                           + parser.optionNames().count(QStringLiteral("verbose")));
    // Asking for the licences still keeps the log file and verbosity; only the outcome changes
    // from Run to PrintLicenses.
    if (licence_option && parser.isSet(table.licenses)) {
        result.args.oss_licenses = true;
        result.outcome = Outcome::PrintLicenses;
    }
    return result;
}
