// Asks for the fixed Y range of one trace's lane: two bounds, typed as numbers in the user's
// locale or as "0x"/"0b" integers, the first below the second.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <utility>

namespace Ui {
class diag_tracerange;
}

class TraceRangeDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TraceRangeDialog)

public:
    // `low` and `high` are shown as the trace shows them.
    TraceRangeDialog(const QString &trace_name, const QString &low, const QString &high, QWidget *parent = nullptr);
    ~TraceRangeDialog() override;

    // The bounds typed, when they make a range.
    std::optional<std::pair<double, double>> range() const;

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::diag_tracerange> ui_;
};
