// Runs one connect attempt of the connection manager on a thread of its own; the manager's
// signals carry the outcome.
#pragma once

#include "connection/OrvoSettings.h"

#include <QThread>

class ConnectingKelmond final : public QThread {
    Q_OBJECT

public:
    ConnectingKelmond(const OrvoSettings &settings, const QString &ssh_pass = {}, QObject *parent = nullptr)
        : QThread(parent), settings_(settings), ssh_pass_(ssh_pass)
    {
    }

protected:
    void run() override;

private:
    OrvoSettings settings_;
    QString ssh_pass_;
};
