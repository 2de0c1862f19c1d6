// Edits the settings of the service's MQTT publisher in the MQTT dictionary that the options
// dialog shares with it; the values reach the service when the options dialog is saved.
#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace Ui {
class diag_mqtt;
}

class MqttManager final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(MqttManager)
    Q_PROPERTY(bool read_only READ read_only WRITE set_read_only)

public:
    explicit MqttManager(QWidget *parent = nullptr);
    ~MqttManager() override;

    // The shared dictionary; owned by the caller and outliving this dialog's use of it.
    void set_dc(QVariantMap *dc) { dc_ = dc; }
    QVariantMap *dc() const { return dc_; }

    bool read_only() const;
    void set_read_only(bool read_only);

    // Loads the fields from the dictionary and runs the dialog; Rejected without showing it
    // when a value is missing or of the wrong type. A number outside its spin box's range
    // widens the range, so that it shows as it is.
    int exec() override;
    // Any field differs from what it was loaded with (or there is no dictionary).
    bool changed() const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool load_fields();
    // The fields' values by key: texts, numbers, and the check boxes as 0 or 1.
    QVariantMap field_values() const;

    std::unique_ptr<Ui::diag_mqtt> ui_;
    QVariantMap *dc_ = nullptr;
    // field_values() after the last loading: Ok writes only the fields that differ from it, so
    // a value a field shows differently (a flag of 2 shown checked) goes back as it was.
    QVariantMap loaded_;
};
