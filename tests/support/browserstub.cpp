#include "browserstub.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

BrowserStub::BrowserStub()
{
    QDesktopServices::setUrlHandler("https", this, "openUrl");
    QDesktopServices::setUrlHandler("http", this, "openUrl");
}

BrowserStub::~BrowserStub()
{
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

void BrowserStub::reset()
{
    urls.clear();
    pages.clear();
    followRedirects = false;
}

void BrowserStub::openUrl(const QUrl &url)
{
    urls.append(url);
    if (followRedirects)
        load(url, 5);
}

void BrowserStub::load(const QUrl &url, int redirectsLeft)
{
    if (!network)
        network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The test server takes HTTP/1.1 only, as the application asks for it.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = network->get(request);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, redirectsLeft] { loaded(reply, redirectsLeft); });
}

void BrowserStub::loaded(QNetworkReply *reply, int redirectsLeft)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (status >= 300 && status < 400 && !location.isEmpty() && redirectsLeft > 0) {
        load(reply->url().resolved(QUrl::fromEncoded(location)), redirectsLeft - 1);
        return;
    }
    if (reply->error() != QNetworkReply::NoError && status == 0)
        pages.append("failed: " + reply->errorString().toUtf8());
    else
        pages.append(reply->readAll());
}
