#include "ui/afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <utility>

namespace {

constexpr std::chrono::milliseconds fallbackWait{500};

// A child of the window: waits for its first paint event (or the fallback),
// then hands the work to the event loop and goes once it has run.
class FirstPaintWait : public QObject
{
public:
    FirstPaintWait(QWidget *window, std::function<void()> deferredWork)
        : QObject(window)
        , work(std::move(deferredWork))
    {
        window->installEventFilter(this);
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, this, &FirstPaintWait::schedule);
        fallback.start(fallbackWait);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            schedule();
        return false;
    }

private:
    // Called once: the filter and the timer are gone afterwards. The queued
    // call runs after the paint event's repaint has been completed.
    void schedule()
    {
        parent()->removeEventFilter(this);
        fallback.stop();
        QMetaObject::invokeMethod(
            this,
            [this] {
                work();
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    std::function<void()> work;
    QTimer fallback;
};

} // namespace

void runAfterFirstPaint(QWidget *window, std::function<void()> work)
{
    new FirstPaintWait(window, std::move(work));
}
