// A snapshot of every IO value of one controller: taken from a process image, kept as a JSON
// file, compared with another snapshot or with the live values, and checked before its outputs
// are written back.
#pragma once

#include "watch/DeviceList.h"
#include "iodata/IoDescriptionMap.h"
#include "watch/ProcessImage.h"
#include "iodata/ValueCodec.h"
#include "watch/WriteBatch.h"

#include <QDateTime>
#include <QSet>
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

// One IO compared; an invalid value: the IO is missing on that side.
struct SnapshotDifference {
    QString device;
    QString name;
    bool output = false;
    QVariant left, right;
    bool same = false;  // both sides hold the same value
    int position = -1;  // the device position of the side that has the IO, the left first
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

    // The IOs whose values differ, and those found on one side only, in this snapshot's order;
    // with `all`, the IOs of equal value as well.
    static QVector<SnapshotDifference> diff(const IoSnapshot &left, const IoSnapshot &right, bool all = false);

    // The snapshot's outputs whose value differs from the live one; with `only` not empty, of
    // those the ones it names. Nothing at all for another controller; outputs that no longer
    // exist or changed their kind or length are listed in problems and left out. `writable` are
    // the IOs the controller lets us write; with `inputs_writable` they are what the snapshot
    // lists as inputs (a simulator sets a control program's inputs).
    WriteBackPlan plan_write_back(const QString &controller, const DeviceList &devices, const IoDescriptionMap &writable,
                                  const ProcessImage &live, const QSet<QString> &only = {},
                                  bool inputs_writable = false) const;

    // A value as the compare table shows it: true/false, or the bytes in hexadecimal.
    static QString value_text(const QVariant &value);
    // A value as its row in the IO window shows it (decimal, hexadecimal, binary, float or text,
    // with the row's sign and byte order); true/false for a bit; value_text() without a row or
    // for bytes the row cannot show.
    static QString shown_text(const QVariant &value, const RowSettings *row);
    // Whether two values of an IO count as different: numbers within `tolerance` of each other
    // do not (a row showing text has no numbers). A missing side always differs.
    static bool differs(const QVariant &left, const QVariant &right, const RowSettings *row, double tolerance);

private:
    QString controller_;
    QDateTime time_;
    QVector<SnapshotIo> ios_;
};
