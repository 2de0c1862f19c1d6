#include "app/Pellicon.h"

#include "app/proginit.h"
#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"

#include "ui_win_pellicon.h"

#include <QCloseEvent>

Pellicon::Pellicon(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::win_pellicon>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    restoreGeometry(settings().value(QStringLiteral("pellicon/geo")).toByteArray());

    connect(&cm(), &ConnectionManager::status_changed, this, &Pellicon::show_status);
    connect(&cm(), &ConnectionManager::connection_error_observed, this,
            [this](const QString &message) { statusBar()->showMessage(message, 10000); });

    proginit::startup_complete();
}

Pellicon::~Pellicon() = default;

void Pellicon::show_status(const QString &text, const QString &colour)
{
    ui_->txt_status->setText(text);
    ui_->txt_status->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour));
}

void Pellicon::closeEvent(QCloseEvent *event)
{
    settings().setValue(QStringLiteral("pellicon/geo"), saveGeometry());
    cm().kelmond_disconnect();
    event->accept();
}
