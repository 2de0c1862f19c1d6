#include "app/HostKeyQuestion.h"

#include "app/MessageBoxes.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

QString host_key_question_text(const HostKeyInfo &key)
{
    return QApplication::translate("HostKeyQuestion",
                                   "The SSH host %1 (port %2) is not known yet.\n\n"
                                   "Key type: %3\nFingerprint: %4\n\n"
                                   "Compare the fingerprint with the one of your Orvo. Do you trust this host? "
                                   "Its key will be added to your known hosts.")
        .arg(key.host)
        .arg(key.port)
        .arg(key.key_type, key.fingerprint);
}

HostKeyVerifier make_host_key_question(QWidget *parent)
{
    QPointer<QWidget> window(parent);
    return [window](const HostKeyInfo &key) {
        bool trusted = false;
        auto ask = [&] {
            trusted = MessageBoxes::question(window, QApplication::translate("HostKeyQuestion", "Unknown SSH host"),
                                             host_key_question_text(key));
        };
        if (QThread::currentThread() == qApp->thread())
            ask();
        else
            QMetaObject::invokeMethod(qApp, ask, Qt::BlockingQueuedConnection);
        return trusted;
    };
}
