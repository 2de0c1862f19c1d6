/*
 * A dialog that shows two bound texts and checks them with TrendLaneScale::parse_value. It closes
 * as accepted only when both parse and the first lies strictly below the second. Otherwise it
 * names the problem and stays open.
 */
#include "watch/TraceRangeDialog.h"

#include "watch/TrendLaneScale.h"

#include "ui_diag_tracerange.h"

TraceRangeDialog::TraceRangeDialog(const QString &trace_name, const QString &low, const QString &high, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_tracerange>())
{
    ui_->setupUi(this);
    ui_->lbl_trace->setText(tr("The lane of %1 spans these values; values beyond them stay at its edge.").arg(trace_name));
    ui_->txt_low->setText(low);
    ui_->txt_high->setText(high);
    ui_->lbl_error->hide();
    connect(ui_->bbx, &QDialogButtonBox::accepted, this, &TraceRangeDialog::accept);
    connect(ui_->bbx, &QDialogButtonBox::rejected, this, &TraceRangeDialog::reject);
}

TraceRangeDialog::~TraceRangeDialog() = default;

std::optional<std::pair<double, double>> TraceRangeDialog::range() const
{
    const std::optional<double> low = TrendLaneScale::parse_value(ui_->txt_low->text());
    const std::optional<double> high = TrendLaneScale::parse_value(ui_->txt_high->text());
    // Equal bounds such as 5 and 5 are refused, because a range needs low < high.
    if (!low || !high || !(*low < *high))
        return std::nullopt;
    return std::make_pair(*low, *high);
}

void TraceRangeDialog::accept()
{
    if (range()) {
        QDialog::accept();
        return;
    }
    // Both texts are parsed again only to choose the message: an unparsable text, or bounds in the
    // wrong order.
    const bool numbers = TrendLaneScale::parse_value(ui_->txt_low->text()) && TrendLaneScale::parse_value(ui_->txt_high->text());
    ui_->lbl_error->setText(numbers ? tr("The first value must be below the second.")
                                    : tr("Type two numbers, such as 0, -2.5 or 0x1F."));
    ui_->lbl_error->show();
}
