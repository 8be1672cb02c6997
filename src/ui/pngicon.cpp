#include "ui/pngicon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

QIcon pngIcon(const QString &fileName)
{
    QImageReader reader(fileName, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(image));
}
