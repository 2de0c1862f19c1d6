// The IO descriptions of the controllers this program was connected to, one file per saved
// connection in the user's cache folder. Windows that follow a controller without being connected
// to it (the MQTT view) read them to show values in the IO's format and to tell inputs from
// outputs. A file is written whole or not at all, is bounded in size, and is read strictly: a
// damaged or foreign file is ignored with a log line, as if the controller had never been met.
#pragma once

#include "iodata/IoDescriptionMap.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct CachedDescription {
    QString connection_id;    // the saved connection's internal id
    QString connection_name;  // for the user
    QString base_topic;       // the controller's MQTT base topic; empty when not known
    qint64 saved_ms = 0;      // when the description was last read from the controller
    QByteArray inputs_pickle;   // ps_inps and ps_outs as the service sent them; both empty while
    QByteArray outputs_pickle;  // only the base topic is known
    IoDescriptionMap inputs;
    IoDescriptionMap outputs;

    bool has_description() const { return !inputs_pickle.isEmpty() && !outputs_pickle.isEmpty(); }
    // The IO's entry, and whether it is an output; nullptr for an IO the description lacks.
    const IoEntry *find(const QString &io, bool *output = nullptr) const;
};

class IoDescriptionCache final {
public:
    static constexpr int FORMAT = 1;
    // A pickled description of a whole process image is a few hundred kilobytes at most.
    static constexpr qint64 MAX_FILE_BYTES = 4 * 1024 * 1024;
    // Files beyond this many, the least recently written first, are removed: the controllers one
    // user connects to, with room to spare.
    static constexpr int MAX_FILES = 200;

    explicit IoDescriptionCache(const QString &folder = default_folder());
    // "pellicon/io-descriptions" in the user's cache folder ($XDG_CACHE_HOME).
    static QString default_folder();
    const QString &folder() const { return folder_; }

    // The description kept for a connection; nothing when none is kept or its file is damaged.
    std::optional<CachedDescription> load(const QString &connection_id) const;
    // The most recently saved description whose base topic is `base_topic`.
    std::optional<CachedDescription> find_base_topic(const QString &base_topic) const;

    // Keeps the controller's description (the answers of ps_inps and ps_outs), and the base topic
    // kept before. False with the reason in `error` when the answers are no description or the
    // file cannot be written.
    bool remember_description(const QString &connection_id, const QString &name, const QByteArray &inputs_pickle,
                              const QByteArray &outputs_pickle, QString *error = nullptr) const;
    // Keeps the controller's MQTT base topic beside its description.
    bool remember_base_topic(const QString &connection_id, const QString &name, const QString &base_topic,
                             QString *error = nullptr) const;

    // The file's bytes, and back; decode throws DescriptionError for anything but a file of ours.
    static QByteArray encode(const CachedDescription &entry);
    // Without `with_description` the pickles are only checked to be base64 (a quick look for the
    // base topic).
    static CachedDescription decode(const QByteArray &bytes, bool with_description = true);

private:
    QString file_of(const QString &connection_id) const;
    std::optional<CachedDescription> read_file(const QString &path, bool with_description = true) const;
    bool save(const CachedDescription &entry, QString *error) const;
    void remove_oldest() const;

    QString folder_;
};
