// Python's own pickle module as the reference peer of the watch-mode tests.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Runs a Python program with /usr/bin/python3, feeding `input` to its standard input, and
// returns its standard output; nothing when Python did not run the program through (its error
// output is logged), which the calling test must treat as its failure.
[[nodiscard]] inline std::optional<QByteArray> run_python(const QString &program, const QByteArray &input = {},
                                                          const QStringList &args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + args);
    if (!p.waitForStarted(15000)) {
        qWarning("python3 did not start: %s", qPrintable(p.errorString()));
        return std::nullopt;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        qWarning("python3 did not finish");
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("python3 failed: %s", p.readAllStandardError().constData());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// pickle.dumps(<expression>, protocol) written by Python.
[[nodiscard]] inline std::optional<QByteArray> python_pickle(const QString &expression, int protocol)
{
    return run_python(QStringLiteral("import pickle, sys, collections, datetime\n"
                                     "sys.stdout.buffer.write(pickle.dumps(%1, protocol=%2))")
                          .arg(expression)
                          .arg(protocol));
}
