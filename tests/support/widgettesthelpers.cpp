/*
 * Answers colour dialogs and computes the colours and report bytes that widget tests compare with.
 */
#include "widgettesthelpers.h"

#include "device/lightdevice.h"
#include "modalanswerer.h"

#include <QColorDialog>
#include <QPushButton>
#include <QtTest>

ColorDialogSeen answerColorDialog(QPushButton *button, const QColor &choice)
{
    ColorDialogSeen seen;
    // Set up before the click, because a modal dialog would keep mouseClick() from returning until
    // it is answered.
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QColorDialog *>(modal);
        if (!dialog) {
            // Closing an unexpected modal lets the click return; seen.opened then stays false.
            modal->close();
            return;
        }
        seen = {true, dialog->currentColor(), dialog->parent(), dialog->windowTitle(),
                int(dialog->options())};
        if (choice.isValid()) {
            dialog->setCurrentColor(choice);
            dialog->accept();
        } else {
            // Moving to another colour first means that a caller who ignored the cancellation
            // would end up with this one.
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->reject();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return seen;
}

QByteArray colorReportBytes(int red, int green, int blue)
{
    const LightDevice::Report report =
        LightDevice::colorReport(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                 static_cast<unsigned char>(blue), 0);
    return QByteArray(reinterpret_cast<const char *>(report.data()), int(report.size()));
}

QColor backgroundColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}
