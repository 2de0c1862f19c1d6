// A saved connection to a controller, as kept in the settings array "connections".
#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QSettings;
class SettingsStore;

// A stored entry that cannot be loaded.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OrvoSettings {
public:
    // A record with the values of a new connection, working on `store` (the program's store when
    // null). With `load_index`, the array entry is loaded at once; throws SettingsError as
    // load_from_index does.
    explicit OrvoSettings(std::optional<int> load_index = std::nullopt, SettingsStore *store = nullptr);

    static constexpr char ARRAY[] = "connections";
    static constexpr char LEGACY_ID[] = "legacy";

    QString internal_id;
    QString name = QStringLiteral("New connection");
    QString folder;
    QString address = QStringLiteral("127.0.0.1");
    int port = 55123;
    int timeout = 5;
    bool ssh_use_tunnel = true;
    int ssh_port = 22;
    QString ssh_user = QStringLiteral("pi");
    bool ssh_saved_password = false;
    QString last_dir_upload = QStringLiteral(".");
    QString last_file_upload = QStringLiteral(".");
    QString last_dir_lumexa = QStringLiteral(".");
    QString last_dir_kavrin = QStringLiteral(".");
    QString last_dir_selected = QStringLiteral(".");
    QString last_lumexa_file;
    QString last_tar_file;
    QString last_zip_file;
    QStringList watch_files;
    QString watch_path;
    QMap<int, QByteArray> debug_geos;  // device position -> saved window geometry
    // IO name -> display format of its row in watch mode: "hex", "bin" or "float"; decimal rows
    // have no entry. At most MAX_DEBUG_FORMATS entries.
    QMap<QString, QString> debug_formats;
    static constexpr int MAX_DEBUG_FORMATS = 4096;  // as many IOs as a process image has bytes
    // "PLC stop" asks first, until the user ticks "Do not ask again" for this controller.
    bool ask_before_plc_stop = true;

    // Transient, never stored: ask the next connect to enable the service over SSH.
    bool ssh_enable_kelmond = false;

    // The address names a Unix domain socket on this computer.
    bool is_unix_socket() const;

    void load_from_index(int index);
    // Fills the record from entry `index` whatever it holds and returns why the entry could not
    // be used as a connection (empty when it can). For the editor, which keeps such entries.
    QString load_unchecked(int index);
    // Why the record could not be loaded again once stored; empty when it can.
    QString validation_error() const;
    // Writes the record to its store; assigns internal_id when it has none.
    void save_settings();

    SettingsStore &store() const { return *store_; }
    void set_store(SettingsStore &store) { store_ = &store; }

    // Array index of the entry this record was loaded from; -1 for a record made in memory.
    int loaded_index() const { return loaded_index_; }

    // Sets the remembered format of an IO; an empty key forgets it. False, changing nothing,
    // when a new IO would make more than MAX_DEBUG_FORMATS entries or the key is none of the
    // known ones.
    bool remember_debug_format(const QString &io_name, const QString &key);

    // Field-by-field equality, the store and the loaded index aside.
    bool operator==(const OrvoSettings &other) const;

    // Copies the fields that windows change during a connection (last-used folders and files,
    // file-manager path and files, window geometries, IO formats, the stop question) from `other`.
    void take_last_used(const OrvoSettings &other);

private:
    friend void import_old_settings(SettingsStore &old_store, SettingsStore &store);
    friend void replace_all_orvo_settings(QList<OrvoSettings> &records, SettingsStore &store);
    friend bool write_back_last_used(const OrvoSettings &live, SettingsStore &store);
    friend QList<OrvoSettings> read_all_orvo_settings(SettingsStore &store);

    // Reads entry `index` of the open array into this record, without checks.
    void read_entry(QSettings &s, int index);

    // The entry that save_settings writes to among `indices` (the stored entries), or -1 to append;
    // may give the record a fresh id.
    int entry_to_overwrite(QSettings &s, const QList<int> &indices);
    // Writes every field into entry `index`; `size` is the array's size afterwards.
    void write_entry(QSettings &s, int index, int size) const;

    SettingsStore *store_;
    int loaded_index_ = -1;
};

Q_DECLARE_METATYPE(OrvoSettings)

// One record per entry of the program's store, in array order. Entries that cannot be loaded
// are logged and left out, so that one bad entry never stops the program.
QList<OrvoSettings> all_orvo_settings();
QList<OrvoSettings> all_orvo_settings(SettingsStore &store);

// The array indices (from 0) of the entries that exist in the array "connections", ascending.
// A "size" that claims more entries than the store holds does not make up entries.
QList<int> stored_connection_indices(QSettings &s);

// The saved connection that a menu entry or list item points to: the entry at `index` when it
// still is that connection, else the entry with the same id; nullopt when it is gone.
std::optional<OrvoSettings> find_orvo_settings(int index, const QString &internal_id, const QString &address,
                                               SettingsStore *store = nullptr);

// Every stored entry as it is, unchecked, in array order: also the entries that cannot be used
// as a connection (see validation_error). Read in one pass, for the editor.
QList<OrvoSettings> read_all_orvo_settings(SettingsStore &store);

// Replaces the whole array "connections" by `records`, in their order, in one step. Records
// without an id of their own (none yet, or "legacy") get a fresh one first, so that each keeps
// an entry of its own.
void replace_all_orvo_settings(QList<OrvoSettings> &records, SettingsStore &store);

// An entry stored without an id of its own (by address, as the write-back finds such an entry)
// and the id it received when the whole array was rewritten.
struct IdGiven {
    QString address;
    QString internal_id;
};

// Lets a live record without an id of its own take the id its entry received: the first of
// `given` (in stored order) with the record's address. False, changing nothing, for a record
// that has an id or no such entry.
bool follow_given_id(OrvoSettings &live, const QList<IdGiven> &given);

// Writes the last-used fields of the live connection's record into its stored entry, found by
// id, leaving every other stored field as it is; false when that entry no longer exists (the
// connection was deleted meanwhile) and nothing was written.
bool write_back_last_used(const OrvoSettings &live, SettingsStore &store);

// Imports the predecessor's saved connections once (see "pellicon/imported_settings").
void import_old_settings();
// The same, reading from `old_store` and writing to `store` (for tests and the entry above).
void import_old_settings(SettingsStore &old_store, SettingsStore &store);

// A random version-4 UUID as 32 lowercase hexadecimal digits.
QString new_internal_id();
