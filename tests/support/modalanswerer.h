#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers modal dialogs for a test: while it lives, every modal dialog that
// opens is recorded and handled by the given action (by default a message
// box's text is recorded and the box is closed with its default button).
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *dialog)>;

    explicit ModalAnswerer(Action action = Action());
    ~ModalAnswerer() override;

    // Texts of the message boxes seen, in order.
    QStringList messages() const { return seen; }
    int count() const { return seen.size(); }

private:
    void poll();

    Action action;
    QStringList seen;
    QTimer timer;
    // Guarded: a dialog created later at the same address is a new dialog.
    QPointer<QWidget> lastDialog;
};
