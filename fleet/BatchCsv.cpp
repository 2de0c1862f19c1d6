/*
 * Builds the CSV text of a batch's results: each free-text cell goes through cell, states become
 * fixed keys, and the rows are joined with CRLF and encoded as UTF-8.
 */
#include "fleet/BatchCsv.h"

namespace {

QString cell(const QString &text)
{
    QString value = text;
    // The apostrophe is added before quoting, so "-5,x" ends up as "'-5,x" inside the quotes.
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    // Inner quotes are doubled and the cell is wrapped, so a"b becomes "a""b".
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n'))
        || value.contains(QLatin1Char('\r')))
        value = QLatin1Char('"') + value.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return value;
}

}  // namespace

QString BatchCsv::state_key(BatchResult::State state)
{
    switch (state) {
    case BatchResult::State::waiting: return QStringLiteral("waiting");
    case BatchResult::State::running: return QStringLiteral("running");
    case BatchResult::State::done: return QStringLiteral("done");
    case BatchResult::State::failed: return QStringLiteral("failed");
    }
    return {};
}

QByteArray BatchCsv::write(const QVector<BatchResult> &results)
{
    QString text = QStringLiteral("name,folder,state,reason\r\n");
    for (const BatchResult &r : results)
        text += QStringList{cell(r.name), cell(r.folder), state_key(r.state), cell(r.reason)}.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    return text.toUtf8();
}
