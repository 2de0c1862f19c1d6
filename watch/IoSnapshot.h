// A snapshot of every IO value of one controller: taken from a process image, kept as a JSON
// file, compared with another snapshot or with the live values, and checked before its outputs
// are written back.
#pragma once

#include "watch/DeviceList.h"
#include "watch/IoDescriptionMap.h"
#include "watch/ProcessImage.h"
#include "watch/WriteBatch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <stdexcept>

// A snapshot file that cannot be read; text() is meant for the user.
class SnapshotError : public std::runtime_error {
public:
    explicit SnapshotError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

struct SnapshotIo {
    int position = 0;
    QString device;
    QString name;
    bool output = false;
    QVariant value;  // process-image form: a bool for a bit IO, the bytes otherwise
};

// One IO whose values differ; an invalid value: the IO is missing on that side.
struct SnapshotDifference {
    QString device;
    QString name;
    bool output = false;
    QVariant left, right;
};

// What writing a snapshot back would send, and what it will not send and why.
struct WriteBackPlan {
    QVector<WriteBatch::Write> writes;
    QStringList problems;
};

class IoSnapshot final {
public:
    static IoSnapshot take(const QString &controller, const DeviceList &devices, const IoDescriptionMap &inputs,
                           const IoDescriptionMap &outputs, const ProcessImage &image,
                           const QDateTime &time = QDateTime::currentDateTimeUtc());

    QByteArray to_json() const;
    // Throws SnapshotError when the text is not a snapshot.
    static IoSnapshot from_json(const QByteArray &json);
    // Throws SnapshotError when the file cannot be written or read.
    void save(const QString &path) const;
    static IoSnapshot load(const QString &path);

    const QString &controller() const { return controller_; }
    const QDateTime &time() const { return time_; }
    const QVector<SnapshotIo> &ios() const { return ios_; }

    // The IOs whose values differ, and those found on one side only, in this snapshot's order.
    static QVector<SnapshotDifference> diff(const IoSnapshot &left, const IoSnapshot &right);

    // The snapshot's outputs whose value differs from the live one. Nothing at all for another
    // controller; outputs that no longer exist or changed their kind or length are listed in
    // problems and left out.
    WriteBackPlan plan_write_back(const QString &controller, const DeviceList &devices, const IoDescriptionMap &outputs,
                                  const ProcessImage &live) const;

    // A value as the compare table shows it: true/false, or the bytes in hexadecimal.
    static QString value_text(const QVariant &value);

private:
    QString controller_;
    QDateTime time_;
    QVector<SnapshotIo> ios_;
};
