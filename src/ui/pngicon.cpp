#include "ui/pngicon.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace {

QImage readPng(const QString &fileName)
{
    QImageReader reader(fileName, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Qt's name of a picture drawn for screens with twice the pixels:
// "name.png" becomes "name@2x.png".
QString doubleSizeName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName + QStringLiteral("@2x")
                   : fileName.left(dot) + QStringLiteral("@2x") + fileName.mid(dot);
}

} // namespace

QIcon pngIcon(const QString &fileName)
{
    const QImage image = readPng(fileName);
    if (image.isNull())
        return QIcon();
    QIcon icon(QPixmap::fromImage(image));
    // As Qt's own icon loading does, the @2x picture is read only where a
    // screen has more than one device pixel per pixel.
    if (qGuiApp->devicePixelRatio() > 1.0) {
        QImage doubled = readPng(doubleSizeName(fileName));
        if (!doubled.isNull()) {
            doubled.setDevicePixelRatio(2.0);
            icon.addPixmap(QPixmap::fromImage(doubled));
        }
    }
    return icon;
}
