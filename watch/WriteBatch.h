// The outputs of one value pass that are written with `ps_setvalue`, and the check of what the
// service answered.
#pragma once

#include "watch/DeviceList.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class ServerProxy;

class WriteBatch final {
public:
    struct Write {
        int position = 0;
        QString name;
        QVariant value;  // process-image form: bytes (sent as base64) or a bool for a bit IO
    };
    struct Result {
        int position = 0;
        QString name;
        bool ok = false;
        QString message;
        // False when the write never reached the service (the request failed, or no answer came
        // back): worth sending again, unlike a refusal.
        bool delivered = true;
    };

    void add(int position, const QString &name, const QVariant &value);
    bool isEmpty() const { return writes_.isEmpty(); }
    const QVector<Write> &writes() const { return writes_; }

    // Sends all writes in one system.multicall request; results in write order. A failure of the
    // whole request counts as undelivered writes, a fault element as a refusal, each with the
    // failure's text.
    QVector<Result> run(ServerProxy &proxy) const;

    // Sends the writes one by one through `call`, which answers like the service or with an
    // invalid value when the call could not be made (the simulator's way). Results in write order.
    QVector<Result> run_each(const std::function<QVariant(const Write &)> &call) const;

    // One `ps_setvalue` answer, [position, name, success, message]; an answer of any other
    // shape counts as a refusal of `write`.
    static Result parse(const Write &write, const QVariant &answer);

    // One line "Error setting value for device '{0}', output '{1}': {2}\n" per refused write;
    // empty when all were accepted.
    static QString error_text(const QVector<Result> &results, const DeviceList &devices);

private:
    QVector<Write> writes_;
};
