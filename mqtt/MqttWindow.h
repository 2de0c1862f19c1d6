// The MQTT view: connects to a broker, follows the base topics of chosen controllers and shows
// their IO values as they are published, and sets an output through "[basetopic]/set/[name]" for
// the controllers where the user allows it.
#pragma once

#include "mqtt/MqttSession.h"
#include "mqtt/MqttTreeModel.h"

#include <QVector>
#include <QWidget>

#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeView;

// One IO of one controller in the view.
struct MqttIoRef {
    QString base;
    QString io;
    bool operator==(const MqttIoRef &other) const = default;
};

class MqttWindow final : public QWidget {
    Q_OBJECT

public:
    // How long the view waits for the controller to report a value it was asked to set.
    static constexpr int SET_CONFIRM_MS = 5000;

    explicit MqttWindow(QWidget *parent = nullptr);
    ~MqttWindow() override;

    MqttSession &session() { return session_; }
    MqttTreeModel &model() { return model_; }
    // The base topics followed, and whether setting outputs is allowed for one of them.
    QStringList bases() const;
    bool set_allowed(const QString &base) const;

    // Adds a base topic (typed, or from the connected controller's MQTT settings); false when it
    // cannot be subscribed to (a message says why).
    bool add_base(const QString &base);
    void set_allowed(const QString &base, bool allowed);
    // Starts the connection with the fields' settings.
    void connect_broker();
    // Asks, then sets the IO to value; false when it was not sent.
    bool set_output(const QString &base, const QString &io, const QString &value);
    QString set_result_text() const;
    QString status_text() const;
    // Reads the IO descriptions of the followed controllers from the cache of controllers met
    // before, with the formats their IO windows show.
    void load_descriptions();

    // ---- chosen values into a trend or a watch table (which are made above this view)
    // The IO rows selected in the tree, in the tree's order.
    QVector<MqttIoRef> chosen_ios() const;
    QAction *add_to_trend_action() const { return act_add_to_trend; }
    QAction *add_to_watch_table_action() const { return act_add_to_watch_table; }

signals:
    void add_to_trend_requested(const QVector<MqttIoRef> &ios);
    void add_to_watch_table_requested(const QVector<MqttIoRef> &ios);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void load_settings();
    void save_settings() const;
    void bases_changed();
    void add_connected_base();
    void remove_base();
    void choose_ca_file();
    void show_status(const MqttClient::Status &status, const QString &text);
    void show_counters(quint64 dropped, quint64 ignored);
    void selection_changed();
    void set_selected_output();
    // What the confirmation asks before the IO is set to `payload`; with a description known,
    // nothing for an input (the reason in *refusal).
    std::optional<QString> set_question(const QString &base, const QString &io, const QString &typed, QString *payload,
                                        QString *refusal) const;
    void check_set_reported();
    QString password_user() const;
    void build_choice_actions();
    void choice_changed();

    MqttSession session_;
    MqttTreeModel model_;

    QLineEdit *txt_broker_address = nullptr;
    QSpinBox *sbx_port = nullptr;
    QCheckBox *cbx_tls = nullptr;
    QLineEdit *txt_ca_file = nullptr;
    QPushButton *btn_ca_file = nullptr;
    QLineEdit *txt_username = nullptr;
    QLineEdit *txt_password = nullptr;
    QCheckBox *cbx_save_password = nullptr;
    QLineEdit *txt_client_id = nullptr;
    QPushButton *btn_connect = nullptr;
    QPushButton *btn_disconnect = nullptr;
    QLabel *lbl_status = nullptr;
    QListWidget *lst_basetopics = nullptr;
    QLineEdit *txt_basetopic = nullptr;
    QPushButton *btn_add_basetopic = nullptr;
    QPushButton *btn_add_connected = nullptr;
    QPushButton *btn_remove_basetopic = nullptr;
    QTreeView *tre_values = nullptr;
    QLabel *lbl_counters = nullptr;
    QLineEdit *txt_set_value = nullptr;
    QPushButton *btn_set_output = nullptr;
    QLabel *lbl_set_result = nullptr;

    struct PendingSet {
        QString base;
        QString io;
        QString value;
        qint64 deadline_ms = 0;
    };
    std::optional<PendingSet> pending_set_;
    QAction *act_add_to_trend = nullptr;
    QAction *act_add_to_watch_table = nullptr;
};
