// The watch table's value pass: 500 rows from 30 devices (bits, words and double words, some
// in hexadecimal), every value changed in every pass, beside decoding the same 500 values
// without widgets (the IO windows' codec) plus a bare model update (one dataChanged of a
// table model that holds the texts). Paired: the two alternate in random order (paired.h).
#include "paired.h"

#include "watch/WatchTableModel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int DEVICES = 30;
constexpr int ROWS = 500;
constexpr int DEVICE_BYTES = 64;

struct Layout {
    DeviceList devices;
    IoDescriptionMap inputs, outputs;
    WatchList list;
    QVector<IoEntry> entries;  // in the list's order
    QVector<RowSettings> settings;

    Layout()
    {
        QVector<Device> device_list;
        for (int d = 0; d < DEVICES; ++d) {
            device_list.append({d * 2, QStringLiteral("mod%1").arg(d)});
            IoList ins, outs;
            for (int i = 0; i < 17 && entries.size() < ROWS; ++i) {
                IoEntry e;
                e.name = QStringLiteral("d%1_io%2").arg(d).arg(i);
                const int base = d * DEVICE_BYTES;
                if (i < 8) {
                    e.byte_address = base;
                    e.bit_address = i;
                } else if (i < 14) {
                    e.byte_address = base + 2 + 2 * (i - 8);
                    e.byte_length = 2;
                    e.is_signed = i % 2;
                } else {
                    e.byte_address = base + 16 + 4 * (i - 14);
                    e.byte_length = 4;
                }
                (i % 3 == 0 ? outs : ins).append(e);
                entries.append(e);
                RowSettings row = RowSettings::from_entry(e);
                const DisplayFormat format = i >= 14 && i % 2 ? DisplayFormat::Hexadecimal : DisplayFormat::Decimal;
                if (ValueCodec::format_allowed(row, format))
                    row.format = format;
                settings.append(row);
                list.rows.append({e.name, QString(), row.format, QString(), {}});
            }
            inputs.insert(d * 2, ins);
            outputs.insert(d * 2, outs);
        }
        devices = DeviceList(device_list);
    }
};

// What the baseline updates: the texts, and one signal for the views.
class BareModel final : public QAbstractTableModel {
public:
    QVector<QString> texts;
    int rowCount(const QModelIndex & = QModelIndex()) const override { return texts.size(); }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(texts[index.row()]) : QVariant();
    }
    void changed() { emit dataChanged(index(0, 0), index(texts.size() - 1, 0)); }
};

// Two images that differ in every byte the IOs use.
ProcessImage image(int round)
{
    QByteArray bytes(DEVICES * DEVICE_BYTES, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(round % 2 ? (i * 37 + 11) : ~(i * 37 + 11));
    return ProcessImage(bytes);
}

void BM_WatchTablePass500Rows(benchmark::State &state)
{
    const Layout layout;
    WatchTableModel model;
    model.set_list(layout.list);
    model.set_configuration(layout.devices, layout.inputs, layout.outputs);
    BareModel bare;
    bare.texts.resize(ROWS);
    QVector<RowSettings> settings = layout.settings;
    const ProcessImage images[2] = {image(0), image(1)};
    int figure_round = 0, base_round = 0;
    paired::run(
        state,
        [&] {
            const int round = ++figure_round;
            model.update(images[round % 2], round);
        },
        [&] {
            const ProcessImage &now = images[base_round++ % 2];
            for (int i = 0; i < ROWS; ++i) {
                const QVariant shown = ValueCodec::show(settings[i], now.value(layout.entries[i]), QString()).value;
                bare.texts[i] = shown.userType() == QMetaType::Bool ? QString(shown.toBool() ? QLatin1Char('1') : QLatin1Char('0'))
                                                                    : shown.toString();
            }
            bare.changed();
        });
    state.counters["rows"] = ROWS;
}

}  // namespace

BENCHMARK(BM_WatchTablePass500Rows)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
