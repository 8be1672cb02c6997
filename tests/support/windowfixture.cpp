/*
 * Opens and closes the main window and the customisation forms around a reset hidapi fake. The
 * destructor closes the forms first, then the window, while the settings member still exists.
 */
#include "windowfixture.h"

#include "hidapi_fake.h"
#include "ui/customizestatuswidget.h"
#include "testwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

WindowFixture::WindowFixture()
{
    HidFake::reset();
}

WindowFixture::~WindowFixture()
{
    closeForms();
    closeWindow();
}

MainWindow *WindowFixture::openWindow()
{
    // Destroys the old window and its core before the new ones are built; assignment alone would
    // build the new ones first.
    mainWindow.reset();
    mainWindow = std::make_unique<TestWindow>();
    mainWindow->show();
    return mainWindow.get();
}

MainWindow *WindowFixture::window() const
{
    return mainWindow.get();
}

NudoraCore &WindowFixture::core() const
{
    // Needs an open window.
    return mainWindow->core();
}

void WindowFixture::closeWindow()
{
    mainWindow.reset();
}

const QObject *WindowFixture::windowObject() const
{
    return mainWindow.get();
}

QPushButton *WindowFixture::statusButton(int number) const
{
    return find<QPushButton>(QStringLiteral("statusButton%1").arg(number));
}

void WindowFixture::closeForms()
{
    for (CustomizeStatusWidget *form : topLevelWindows<CustomizeStatusWidget>())
        form->close();
    // Delivers the deletions now, without returning to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
