#include "ui/trayicon.h"

#include "ui/mnemonictext.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A round spot of the colour with a thin darker rim, so that it shows on light
// and dark panels alike.
QIcon colorSpot(const QColor &color)
{
    constexpr int size = 64;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(160), 4));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, size - 8, size - 8));
    painter.end();
    return QIcon(pixmap);
}

// Fills `copy` with the actions of `source`, the same objects, and for each
// submenu of `source` adds a menu of the copy's own with that one's actions,
// whose entry follows the submenu's (text, enabled, visible). A menu of the
// window's is never put into the tray's: the tray gives each menu it shows a
// platform menu of its own, and the window's Options menu shown so left Qt's
// menu entries behind at exit (LeakSanitizer).
void addSharedActions(QMenu *copy, const QMenu &source)
{
    const QList<QAction *> actions = source.actions();
    for (QAction *action : actions) {
        const QMenu *submenu = action->menu();
        if (!submenu) {
            copy->addAction(action);
            continue;
        }
        QMenu *own = copy->addMenu(submenu->title());
        addSharedActions(own, *submenu);
        QAction *entry = own->menuAction();
        const auto follow = [entry, action] {
            entry->setText(action->text());
            entry->setEnabled(action->isEnabled());
            entry->setVisible(action->isVisible());
        };
        follow();
        QObject::connect(action, &QAction::changed, entry, follow);
    }
}

} // namespace

TrayIcon::TrayIcon(const QMenu &options, QObject *parent)
    : QObject(parent)
{
    for (int index = 0; index < int(statusActions.size()); ++index) {
        statusActions[index] = menu.addAction(QString());
        connect(statusActions[index], &QAction::triggered, this,
                [this, index] { emit statusChosen(index + 1); });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Show Nudora")), &QAction::triggered, this,
            &TrayIcon::showRequested);
    menu.addSeparator();
    addSharedActions(menu.addMenu(QStringLiteral("Options")), options);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, this,
            &TrayIcon::quitRequested);

    icon.setContextMenu(&menu);
    connect(&icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    emit showRequested();
            });
    icon.setIcon(colorSpot(Qt::white));
    icon.show();
}

// Removing the actions releases the tray's menu entries of each, in every
// menu of the tray's (Qt leaves them behind when a menu is destroyed with its
// actions). The menus' own actions go with them; the window's options stay the
// window's.
TrayIcon::~TrayIcon()
{
    const QList<QMenu *> submenus = menu.findChildren<QMenu *>();
    for (QMenu *submenu : submenus)
        submenu->clear();
    menu.clear();
}

void TrayIcon::setStatusNames(const QString &first, const QString &second, const QString &third)
{
    statusActions[0]->setText(mnemonicFreeText(first));
    statusActions[1]->setText(mnemonicFreeText(second));
    statusActions[2]->setText(mnemonicFreeText(third));
}

void TrayIcon::showStatus(const QString &name, const QColor &color)
{
    icon.setToolTip(name);
    if (color.isValid())
        icon.setIcon(colorSpot(color));
}

void TrayIcon::showNotice(const QString &title, const QString &text)
{
    icon.showMessage(title, text);
}

bool TrayIcon::isVisible() const
{
    return icon.isVisible();
}
