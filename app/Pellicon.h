// The main window.
#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class win_pellicon;
}

class Pellicon final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(Pellicon)

public:
    explicit Pellicon(QWidget *parent = nullptr);
    ~Pellicon() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void show_status(const QString &text, const QString &colour);

private:
    std::unique_ptr<Ui::win_pellicon> ui_;
};
