// The simulator dialog: picks the Lumexa file and the process-image file of a local simulation
// and how to start it. The chosen files reach the main window through the settings
// "simulator/configrsc" and "simulator/procimg".
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QPushButton;

namespace Ui {
class diag_simulator;
}

class Simulator final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(Simulator)

public:
    // Entries of the history of last used files.
    static constexpr int HISTORY_SIZE = 5;

    // Asks for files to open: parent, title, start folder, filters, default suffix; returns the
    // chosen paths (none when cancelled). Tests answer here instead of a real file dialog.
    using FileChooser = std::function<QStringList(QWidget *parent, const QString &title, const QString &folder,
                                                  const QString &filters, const QString &default_suffix)>;
    // Pass an empty function to use the real file dialog again.
    static void set_file_chooser(FileChooser chooser);

    explicit Simulator(QWidget *parent = nullptr);
    ~Simulator() override;

    // Loads the history and the action settings, then runs the dialog. Accepted after one of
    // the three start buttons.
    int exec() override;

    // The empty-image button was used.
    bool clean_procimg() const { return clean_procimg_; }
    // The button that leaves the file's values as they are was used.
    bool keep_procimg() const { return keep_procimg_; }

    // The stored choices of how a simulation ends and restarts: remove the image file at its end,
    // and restart on zero bytes rather than the Lumexa defaults.
    static bool remove_image_at_end();
    static bool restart_with_zeros();

    // The process image may be written: the file exists and is writable, or it does not exist
    // and its folder is writable.
    static bool procimg_writable(const QString &procimg);
    // The image file proposed for a Lumexa file: same folder, last extension replaced by ".img".
    static QString proposed_procimg(const QString &configrsc);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_btn_configrsc_clicked();
    void on_cbb_history_activated(int index);
    void on_btn_start_lumexa_clicked();
    void on_btn_start_empty_clicked();
    void on_btn_start_nochange_clicked();

private:
    void load();
    void check_start_buttons();
    void start_with(const QPushButton *button);
    void store_actions();
    void store_history();

    std::unique_ptr<Ui::diag_simulator> ui_;
    bool clean_procimg_ = false;
    bool keep_procimg_ = false;
};
