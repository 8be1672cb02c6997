/*
 * Looks for an active modal widget on a timer, because a dialog's exec() blocks the test but runs
 * an event loop in which the timer still fires.
 */
#include "modalanswerer.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalAnswerer::ModalAnswerer(Action answer)
    : action(std::move(answer))
{
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // A dialog is marked once handled: a new dialog may reuse an old address.
    if (!modal || modal->property("answeredByTest").toBool())
        return;
    // Marked before the action runs: an event loop inside it would let poll() see the same dialog
    // again.
    modal->setProperty("answeredByTest", true);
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
