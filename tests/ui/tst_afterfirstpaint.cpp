// Work held back until a window has painted for the first time.

#include "ui/afterfirstpaint.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestAfterFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    // The work waits for the first paint, runs once that repaint is over, and
    // runs once only.
    void workRunsOnceAfterTheFirstPaint()
    {
        QWidget window;
        auto *counter = new PaintCounter(&window);
        int runs = 0;
        int paintsBeforeWork = -1;
        runAfterFirstPaint(&window, [&] {
            ++runs;
            paintsBeforeWork = counter->paints;
        });
        window.show();
        QCOMPARE(runs, 0);

        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsBeforeWork >= 1);
        window.repaint();
        QTest::qWait(700);
        QCOMPARE(runs, 1);
    }

    // A window that never paints gets its work after half a second.
    void unpaintedWindowGetsItsWorkLater()
    {
        QWidget window;
        bool ran = false;
        QElapsedTimer elapsed;
        elapsed.start();
        runAfterFirstPaint(&window, [&ran] { ran = true; });

        QTest::qWait(200);
        QVERIFY(!ran);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        QVERIFY2(elapsed.elapsed() >= 450, qPrintable(QString::number(elapsed.elapsed())));
    }

    void workOfADestroyedWindowIsDropped_data()
    {
        QTest::addColumn<bool>("painted");
        QTest::newRow("destroyed before its paint") << false;
        QTest::newRow("destroyed between its paint and the work") << true;
    }

    void workOfADestroyedWindowIsDropped()
    {
        QFETCH(bool, painted);
        auto window = std::make_unique<QWidget>();
        bool ran = false;
        runAfterFirstPaint(window.get(), [&ran] { ran = true; });
        if (painted) {
            QPaintEvent paint(QRect(0, 0, 1, 1));
            QCoreApplication::sendEvent(window.get(), &paint);
        }

        window.reset();
        QTest::qWait(700);
        QVERIFY(!ran);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
