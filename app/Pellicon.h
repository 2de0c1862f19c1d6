// The main window.
#pragma once

#include "connection/ConnectionManager.h"

#include <QMainWindow>
#include <QMap>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class win_pellicon;
}

class Pellicon final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(Pellicon)

public:
    explicit Pellicon(QWidget *parent = nullptr);
    ~Pellicon() override;

    void build_connections_menu();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_act_quit_triggered();
    void on_men_connections_triggered(QAction *action);

private:
    // Reactions to the connection manager, connected in the constructor.
    void on_cm_connect_error(const QString &title, const QString &text, ConnectionFail kind, const OrvoSettings &record);
    void on_cm_connection_disconnected();
    void on_cm_connection_established();
    void on_cm_connection_error_observed(const QString &message);
    void on_cm_status_changed(const QString &text, const QString &colour);

    void _kelmond_connect(const OrvoSettings &record);

    std::unique_ptr<Ui::win_pellicon> ui_;
    QMap<QString, QMenu *> dict_men_connections_subfolder;
};
