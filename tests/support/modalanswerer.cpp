#include "modalanswerer.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalAnswerer::ModalAnswerer(Action action)
    : action(std::move(action))
{
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == lastDialog)
        return;
    lastDialog = modal;
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        seen.append(box->text());
    else
        seen.append(modal->metaObject()->className());
    if (action) {
        action(modal);
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
