#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <array>

class QAction;
class QColor;

// Nudora's icon in the desktop's tray. Its picture is the current colour, its
// tool tip the current status; its menu lists the three statuses, "Show
// Nudora", "Options" and "Quit". Build it only where
// QSystemTrayIcon::isSystemTrayAvailable().
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // The tray's "Options" shows the actions of `options` (the window's
    // Options menu), the same objects, in menus of the tray's own; `options`
    // keeps its actions and submenus for the icon's whole life.
    explicit TrayIcon(const QMenu &options, QObject *parent = nullptr);
    ~TrayIcon() override;

    // The icon's menu, as the desktop shows it.
    const QMenu &contextMenu() const { return menu; }

    // The names of statuses 1 to 3, as the menu lists them.
    void setStatusNames(const QString &first, const QString &second, const QString &third);
    // Shows the current status in the tool tip and its colour as the picture.
    void showStatus(const QString &name, const QColor &color);
    // A passing notice from the icon.
    void showNotice(const QString &title, const QString &text);
    bool isVisible() const;

signals:
    void statusChosen(int number);
    void showRequested();
    void quitRequested();

private:
    QMenu menu;
    QSystemTrayIcon icon;
    std::array<QAction *, 3> statusActions{};
};
