// Runs one program action (start, stop, restart) on many controllers at once, with a bounded
// number in flight; a failure on one never stops the others. No widgets: the command line and
// the overview's batch view both use it.
#pragma once

#include "connection/OrvoSettings.h"
#include "fleet/ParallelCalls.h"

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class ServerProxy;

enum class ProgramAction { start, stop, restart };

struct BatchResult {
    enum class State { waiting, running, done, failed };
    QString id;
    QString name;
    QString folder;
    State state = State::waiting;
    bool unreachable = false;  // failed because the controller could not be reached
    QString reason;            // why it failed, for people
};

class FleetBatch final {
public:
    // Makes the proxy of a record (opening its SSH tunnel when it needs one); throws
    // std::runtime_error with the reason when it cannot.
    using ProxyFactory = std::function<std::unique_ptr<ServerProxy>(const OrvoSettings &record)>;
    // Called on the running thread after every change of one controller's state.
    using Progress = std::function<void(int index, const BatchResult &result)>;

    FleetBatch(ProxyFactory proxies, int max_in_flight = 64);
    ~FleetBatch();

    // Runs `action` on every record; returns one result per record, in order. A restart stops
    // and then starts each controller; one whose stop failed is not started.
    QVector<BatchResult> run(ProgramAction action, const QList<OrvoSettings> &records, const Progress &progress = {},
                             const std::atomic<bool> *cancel = nullptr);

    static QString action_name(ProgramAction action);

private:
    // One pass of a single method over the results still in play (state running).
    void pass(const QString &method, QVector<BatchResult> &results, const Progress &progress, const std::atomic<bool> *cancel);

    ProxyFactory proxies_;
    ParallelCalls calls_;
    std::vector<std::unique_ptr<ServerProxy>> proxies_made_;
};
