// The devices and IO descriptions of one controller, read through a proxy of its own (the
// command line, many controllers), with the checks of the watch mode.
#pragma once

#include "watch/DeviceList.h"
#include "iodata/IoDescriptionMap.h"
#include "watch/ProcessImage.h"

#include <QStringList>

class ServerProxy;

struct IoLayout {
    DeviceList devices;
    IoDescriptionMap inputs;
    IoDescriptionMap outputs;
    QStringList skipped;  // entries that cannot exist, as IoDescriptionMap reports them

    // Starts the service's process-image server (psstart) and reads devices and descriptions.
    // Throws RemoteError when a call fails and DescriptionError when an answer cannot be used.
    static IoLayout read(ServerProxy &proxy);

    // The entry of an IO of either kind; nullptr when there is none of that name.
    const IoEntry *find(const QString &name, int *position = nullptr, bool *output = nullptr) const;
};

// The whole process image (ps_values). Throws RemoteError when the call fails and
// DescriptionError when the answer is no image.
ProcessImage read_process_image(ServerProxy &proxy);
