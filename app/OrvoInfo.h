// The program information dialog: program version, the connected service's version and the
// files in the service's program directory. A middle click on the program version switches the
// list to the service's method list and back.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class ConnectionManager;

namespace Ui {
class diag_orvoinfo;
}

// Online documentation of the Zentrio IO library, linked from the dialog.
inline constexpr char zentrio_documentation_url[] = "https://pellicon.invalid/docs/zentrio/";

class OrvoInfo final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(OrvoInfo)

public:
    // `version`: the program version shown at the top.
    explicit OrvoInfo(const QString &version, QWidget *parent = nullptr);
    ~OrvoInfo() override;

    // Reads the service version and the list afresh, then runs the dialog modally.
    int exec() override;

    // What exec() shows before the dialog opens: the service version and the list.
    void refresh();

    // The list's lines, sorted: the service's method list when `debug_load` is set, else the files
    // of its program directory, or a one-line explanation when they cannot be had.
    static QStringList list_items(ConnectionManager &manager, bool debug_load);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load_list();

    std::unique_ptr<Ui::diag_orvoinfo> ui_;
    bool _debug_load = false;
};
