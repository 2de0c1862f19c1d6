// The saved-connections editor: the saved connections as a tree of folders and connections,
// edited in memory and written to the settings store as a whole at Save.
#pragma once

#include "connection/OrvoSettings.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QPushButton;

namespace Ui {
class diag_connections;
}

// Item types of the editor's tree.
namespace NodeType {
enum : int {
    CON = 1000,  // a connection
    DIR = 1001,  // a folder
};
}  // namespace NodeType

class OrvoPlcList final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(OrvoPlcList)

public:
    static constexpr char DEFAULT_SOCKET_ADDRESS[] = "/run/kelmond/xmlrpc.socket";
    static constexpr int DEFAULT_PORT = 55123;

    explicit OrvoPlcList(QWidget *parent = nullptr);
    ~OrvoPlcList() override;

    // Loads the tree from the store and runs the dialog; Accepted only after Save.
    int exec() override;
    // The same, with `presets` added as a new connection (in the folder it names).
    int exec_with_presets(const OrvoSettings &presets);

    // Fills the tree from the store, as every opening does.
    void load();
    // Save: refuses connections that could not be loaded again, deletes the passwords of deleted
    // connections, rewrites the store from the tree and closes the dialog as Accepted.
    void accept() override;
    // Escape and the window's close button: asks before edits are dropped (Discard does not ask).
    void reject() override;

    bool changes() const { return changes_; }
    // (internal id, SSH user) of the deleted connections whose password goes at Save.
    const QList<QPair<QString, QString>> &pending_password_deletions() const { return pending_password_deletions_; }
    // The ids that entries stored without one received at the last opening; after Save, the
    // live connection follows its entry with follow_given_id.
    const QList<IdGiven> &ids_given() const { return ids_given_; }

private slots:
    void on_tre_connections_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_btn_up_clicked();
    void on_btn_down_clicked();
    void on_btn_delete_clicked();
    void on_btn_add_clicked();
    void on_btn_add_dir_clicked();
    void on_txt_name_textEdited(const QString &text);
    void on_txt_address_textEdited(const QString &text);
    void on_sbx_port_valueChanged(int value);
    void on_sbx_timeout_valueChanged(int value);
    void on_cbx_local_socket_stateChanged(int state);
    void on_cbx_ssh_use_tunnel_stateChanged(int state);
    void on_sbx_ssh_port_valueChanged(int value);
    void on_txt_ssh_user_textEdited(const QString &text);
    void on_cbb_folder_currentIndexChanged(const QString &text);
    void on_cbb_folder_editTextChanged(const QString &text);
    void on_btn_box_clicked(QAbstractButton *button);

private:
    static bool is_con(const QTreeWidgetItem *item) { return item && item->type() == NodeType::CON; }
    static bool is_dir(const QTreeWidgetItem *item) { return item && item->type() == NodeType::DIR; }
    static OrvoSettings record_of(const QTreeWidgetItem *item);

    QTreeWidgetItem *make_connection_item(const OrvoSettings &record, const QString &load_error = {}) const;
    QTreeWidgetItem *make_folder_item(const QString &name) const;
    QTreeWidgetItem *folder_named(const QString &name) const;
    // Adds a connection at the end of `folder`, or of the top level without one, and makes it current.
    void add_connection(const OrvoSettings &record, QTreeWidgetItem *folder);
    // Writes an edit into the current connection's record.
    void edit_record(const std::function<void(OrvoSettings &)> &change);
    void remove_connection(QTreeWidgetItem *item);
    void move_current(int delta);
    void apply_enabling();
    // Puts `text` into the address field as if the user had typed it.
    void set_address_as_typed(const QString &text);
    // The first connection that could not be loaded again once stored, with the reason; null when
    // every connection can.
    QTreeWidgetItem *first_unsavable(QString &reason) const;
    // Moves a connection's stored password to another SSH user name; failures are logged.
    static void move_password(const QString &internal_id, const QString &from_user, const QString &to_user);

    std::unique_ptr<Ui::diag_connections> ui_;
    QPushButton *btn_default_ = nullptr;
    // Stands for "nothing current": of neither type, so every field handler ignores edits.
    QTreeWidgetItem placeholder_;
    QTreeWidgetItem *current_ = &placeholder_;
    bool changes_ = false;
    QList<QPair<QString, QString>> pending_password_deletions_;
    QList<IdGiven> ids_given_;
    QString _mrk_address;
};
