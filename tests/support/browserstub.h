#pragma once

#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Takes the place of the user's browser while it lives: every URL that the
// application opens through QDesktopServices (https or http) is recorded
// instead of being shown. With followRedirects set it also loads each one as
// a browser would, following redirects (also from https to http), and keeps
// the body of the page it ends on.
class BrowserStub : public QObject
{
    Q_OBJECT

public:
    BrowserStub();
    ~BrowserStub() override;

    // Forgets the pages and stops following.
    void reset();

    QList<QUrl> urls;
    bool followRedirects = false;
    // The pages the loads ended on, with what failed in place of a body.
    QByteArrayList pages;

public slots:
    void openUrl(const QUrl &url);

private:
    void load(const QUrl &url, int redirectsLeft);
    void loaded(QNetworkReply *reply, int redirectsLeft);

    QNetworkAccessManager *network = nullptr;
};
