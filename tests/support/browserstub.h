#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the user's browser while it lives: every URL that the
// application opens through QDesktopServices (https or http) is recorded
// instead of being shown.
class BrowserStub : public QObject
{
    Q_OBJECT

public:
    BrowserStub();
    ~BrowserStub() override;

    QList<QUrl> urls;

public slots:
    void openUrl(const QUrl &url);
};
