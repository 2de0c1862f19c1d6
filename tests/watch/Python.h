// Python's own pickle module as the reference peer of the watch-mode tests.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

// Runs a Python program with /usr/bin/python3, feeding `input` to its standard input, and
// returns its standard output; fails the test when Python fails.
inline QByteArray run_python(const QString &program, const QByteArray &input = {}, const QStringList &args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + args);
    if (!p.waitForStarted(15000))
        return "python3 did not start";
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("python3 failed: %s", err.constData());
    return p.readAllStandardOutput();
}

// pickle.dumps(<expression>, protocol) written by Python.
inline QByteArray python_pickle(const QString &expression, int protocol)
{
    return run_python(QStringLiteral("import pickle, sys, collections, datetime\n"
                                     "sys.stdout.buffer.write(pickle.dumps(%1, protocol=%2))")
                          .arg(expression)
                          .arg(protocol));
}
