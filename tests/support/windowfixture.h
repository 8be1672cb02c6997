#pragma once

#include "settingsfolder.h"
#include "widgettesthelpers.h"

#include <QString>

#include <memory>

class MainWindow;
class NudoraCore;
class TestWindow;
class QPushButton;

// What a window test starts from, set up while the fixture lives: a settings
// folder of its own (see SettingsFolder) and the hidapi fake reset to one
// attached light with no calls recorded. The test prepares the settings
// file, then opens the window. Destruction closes the customisation forms
// and the window before the settings folder goes.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    // False when the settings folder could not be made; check it first.
    bool isValid() const { return settings.isValid(); }
    const SettingsFolder &settingsFolder() const { return settings; }
    // settings.ini in the settings folder.
    QString settingsPath() const { return settings.filePath(); }

    // Builds and shows a new main window in place of the open one.
    MainWindow *openWindow();
    // Destroys the open window, if any.
    void closeWindow();
    MainWindow *window() const;
    // The open window's core.
    NudoraCore &core() const;

    // The window's child of class T with this object name; ends the test
    // run when there is none (a renamed widget is a broken form).
    template <typename T> T *find(const QString &name) const
    {
        return child<T>(windowObject(), name);
    }
    // statusButton1 to statusButton3.
    QPushButton *statusButton(int number) const;

    // Closes every customisation form (each is a window of its own) and
    // releases what closing them scheduled for deletion.
    static void closeForms();

private:
    const QObject *windowObject() const;

    SettingsFolder settings;
    std::unique_ptr<TestWindow> mainWindow;
};
