#include "browserstub.h"

#include <QDesktopServices>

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

void BrowserStub::openUrl(const QUrl &url)
{
    urls.append(url);
}
