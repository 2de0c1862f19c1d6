// Edits one access control list of a server of the service: IP address patterns with access
// levels. The options dialog hands in the list as ACL text with the server's level texts and
// takes the edited text back after Ok; this dialog never talks to the service.
#pragma once

#include "admin/AclList.h"

#include <QDialog>
#include <QMap>

#include <memory>

class QLineEdit;
class QTableWidgetItem;

namespace Ui {
class diag_aclmanager;
}

class AclManager final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(AclManager)
    Q_PROPERTY(bool read_only READ read_only WRITE set_read_only)

public:
    explicit AclManager(QWidget *parent = nullptr);
    ~AclManager() override;

    // Loads an ACL text and the texts of the server's levels; drops every edit.
    void setup_acl_manager(const QString &acl_string, const QMap<int, QString> &acl_texts);
    bool read_only() const { return read_only_; }
    void set_read_only(bool read_only);
    // The valid entries as of the last Ok or set-up.
    QString get_acl() const { return acl_; }

    // Ok asks before saving a list that gives this address (the one this program reaches the
    // service from) a lower level than the list of the set-up did; empty: no such check.
    void set_guarded_address(const QString &address) { guarded_address_ = address; }

    // The ACL text of the table, valid entries only.
    QString table_acl() const { return list_.text(); }
    // The table's ACL text differs from the saved one.
    bool changed() const { return table_acl() != acl_; }
    const AclList &list() const { return list_; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_tb_acls_itemDoubleClicked(QTableWidgetItem *item);
    void on_tb_acls_itemSelectionChanged();
    void on_btn_edit_clicked();
    void on_btn_remove_clicked();
    void on_txt_ip_a_textChanged(const QString &text);
    void on_txt_ip_b_textChanged(const QString &text);
    void on_txt_ip_c_textChanged(const QString &text);
    void on_txt_ip_d_textChanged(const QString &text);
    void on_cbb_level_currentIndexChanged(int index);
    void on_btn_add_clicked();
    void on_btn_clear_clicked();

private:
    QList<QLineEdit *> octet_fields() const;
    // Adds an entry to the list and shows its row.
    void add_entry(const QString &entry);
    void show_row(int row);
    void show_all_rows();
    QList<int> selected_rows() const;
    void load_row(int row);
    void typed_in_field();
    void check_save_entry();
    bool save_entry();
    // Whether the list that would be saved gives the guarded address no lower level than the
    // list of the set-up (with the entries this editor cannot read), or the user accepts that.
    bool guard_allows_saving();

    std::unique_ptr<Ui::diag_aclmanager> ui_;
    QMap<int, QString> acl_texts_;
    AclList list_;
    QString acl_;
    // The text of the last set-up, entries this editor cannot read included.
    QString setup_text_;
    QString guarded_address_;
    int loaded_level_index_ = 0;
    bool typed_ = false;
    bool filling_ = false;
    bool read_only_ = false;
    bool errors_shown_ = false;
};
