// The question before a transfer replaces a file that is already there, asked file by file. When
// more than one file of the transfer is already there it also offers "Yes to All" and "No to
// All", which answer it for the rest of the transfer.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

class QWidget;

class OverwriteQuestion final {
    Q_DECLARE_TR_FUNCTIONS(OverwriteQuestion)

public:
    enum class Answer { Overwrite, Keep, Cancel };

    // `existing`: how many files of this transfer are already there.
    OverwriteQuestion(QWidget *parent, int existing);

    // Asks with `text`, unless an earlier answer was for all.
    Answer ask(const QString &text);

private:
    QWidget *parent_;
    bool many_;
    std::optional<Answer> for_all_;
};
