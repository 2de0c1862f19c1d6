#include "app/Pellicon.h"

#include "app/ConnectingKelmond.h"
#include "app/ConnectionsMenu.h"
#include "app/proginit.h"
#include "connection/SettingsStore.h"

#include "ui_win_pellicon.h"

#include <QCloseEvent>
#include <QMessageBox>

Pellicon::Pellicon(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::win_pellicon>())
{
    ui_->setupUi(this);
    build_connections_menu();

    ConnectionManager *manager = &cm();
    connect(manager, &ConnectionManager::connect_error, this, &Pellicon::on_cm_connect_error);
    connect(manager, &ConnectionManager::connection_disconnected, this, &Pellicon::on_cm_connection_disconnected);
    connect(manager, &ConnectionManager::connection_established, this, &Pellicon::on_cm_connection_established);
    connect(manager, &ConnectionManager::connection_error_observed, this, &Pellicon::on_cm_connection_error_observed);
    connect(manager, &ConnectionManager::status_changed, this, &Pellicon::on_cm_status_changed);

    restoreGeometry(settings().value(QStringLiteral("pellicon/geo")).toByteArray());
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    proginit::startup_complete();
}

Pellicon::~Pellicon()
{
    // A connect attempt may still run; it ends within its timeout.
    for (ConnectingKelmond *attempt : findChildren<ConnectingKelmond *>())
        attempt->wait();
}

void Pellicon::build_connections_menu()
{
    ConnectionsMenu::build(*ui_->men_connections, dict_men_connections_subfolder, all_orvo_settings());
}

void Pellicon::_kelmond_connect(const OrvoSettings &record)
{
    auto *thread = new ConnectingKelmond(record, {}, this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void Pellicon::on_act_quit_triggered()
{
    close();
}

void Pellicon::on_men_connections_triggered(QAction *action)
{
    if (action->data().canConvert<OrvoSettings>())
        _kelmond_connect(action->data().value<OrvoSettings>());
}

void Pellicon::on_cm_connect_error(const QString &title, const QString &text, ConnectionFail, const OrvoSettings &)
{
    QMessageBox::critical(this, title, text);
}

void Pellicon::on_cm_connection_disconnected()
{
    ui_->txt_host->show();
    ui_->txt_host->clear();
    ui_->txt_connection->clear();
}

void Pellicon::on_cm_connection_established()
{
    const OrvoSettings record = cm().settings();
    ui_->txt_host->setText(record.name);
    ui_->txt_connection->setText(record.address);
}

void Pellicon::on_cm_connection_error_observed(const QString &message)
{
    statusBar()->showMessage(message, 15000);
}

void Pellicon::on_cm_status_changed(const QString &text, const QString &colour)
{
    ui_->txt_status->setText(text);
    ui_->txt_status->setStyleSheet(QStringLiteral("background: %1").arg(colour));
}

void Pellicon::closeEvent(QCloseEvent *event)
{
    cm().kelmond_disconnect();
    settings().setValue(QStringLiteral("pellicon/geo"), saveGeometry());
    event->accept();
}
