/*
 * Reads one controller's devices and its input and output descriptions through a ServerProxy,
 * after starting its process-image server, and looks IOs up in them; read_process_image fetches
 * the live values by a call of its own.
 */
#include "watch/IoLayout.h"

#include "connection/ServerProxy.h"

IoLayout IoLayout::read(ServerProxy &proxy)
{
    // Any answer other than a boolean true counts as the server not running.
    if (proxy.call(QStringLiteral("psstart")) != QVariant(true))
        throw DescriptionError(QStringLiteral("The controller did not start its process-image server."));
    IoLayout layout;
    layout.devices = DeviceList::from_variant(proxy.call(QStringLiteral("ps_devices")));
    const QVariant inps = proxy.call(QStringLiteral("ps_inps"));
    const QVariant outs = proxy.call(QStringLiteral("ps_outs"));
    // Both descriptions must arrive as raw bytes, since they are decoded as pickles next.
    if (inps.userType() != QMetaType::QByteArray || outs.userType() != QMetaType::QByteArray)
        throw DescriptionError(QStringLiteral("The IO description is no pickle."));
    // Both maps report into the same skipped list, the inputs' entries first, then the outputs'.
    layout.inputs = IoDescriptionMap::from_pickle(inps.toByteArray(), &layout.skipped);
    layout.outputs = IoDescriptionMap::from_pickle(outs.toByteArray(), &layout.skipped);
    IoDescriptionMap::check_names_disjoint(layout.inputs, layout.outputs);
    return layout;
}

const IoEntry *IoLayout::find(const QString &name, int *position, bool *output) const
{
    // Outputs are searched first, so *output tells which map answered; a name found in neither
    // gives nullptr.
    const IoEntry *entry = outputs.find(name, position);
    if (output)
        *output = entry != nullptr;
    return entry ? entry : inputs.find(name, position);
}

ProcessImage read_process_image(ServerProxy &proxy)
{
    const ProcessImage image = ProcessImage::from_variant(proxy.call(QStringLiteral("ps_values")));
    // An empty image counts as an unusable answer, not as a controller without IOs.
    if (image.isEmpty())
        throw DescriptionError(QStringLiteral("The answer is no process image."));
    return image;
}
