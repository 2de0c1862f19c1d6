/*
 * Sets up the Qt core application and the HTTP user agent. It gives CliApp the stdout and stderr
 * streams, whether stderr is a terminal, and a function that reads one line from stdin. After run,
 * it flushes both streams and returns run's exit code.
 */
#include "cli/CliApp.h"

#include "connection/HttpTransport.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HttpTransport::set_user_agent(QByteArrayLiteral("pellicon-cli/" PELLICON_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    CliApp::Streams streams{out, err, isatty(STDERR_FILENO) == 1, [] {
                                std::string line;
                                std::getline(std::cin, line);
                                // A trailing carriage return is dropped, so a line ending in CR LF
                                // reads the same as one ending in LF.
                                if (!line.empty() && line.back() == '\r')
                                    line.pop_back();
                                return QString::fromStdString(line);
                            }};
    CliApp cli(streams);
    const int code = cli.run(QCoreApplication::arguments());
    out.flush();
    err.flush();
    return code;
}
