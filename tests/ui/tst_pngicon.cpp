#include "ui/highdpi.h"
#include "ui/pngicon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

// Icons read with the built-in PNG reader alone, from the embedded pictures
// and from files that are not readable PNGs. CTest runs this test at scale 1
// and at QT_SCALE_FACTOR=2.
class TestPngIcon : public QObject
{
    Q_OBJECT

public:
    // The application's own high-DPI set-up, before the application object.
    static void initMain() { enableHighDpi(); }

private:
    QTemporaryDir directory;

    // The image's pixels alone, whatever its format and device pixel ratio.
    static QImage pixels(const QImage &image)
    {
        QImage converted = image.convertToFormat(QImage::Format_ARGB32);
        converted.setDevicePixelRatio(1.0);
        return converted;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = directory.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void embeddedPictures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("doubleFileName");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Add to Slack") << ":/images/add_to_slack.png"
                                      << ":/images/add_to_slack@2x.png" << QSize(139, 40);
        QTest::newRow("window icon") << ":/icons/nudora-64.png"
                                     << ":/icons/nudora-64@2x.png" << QSize(64, 64);
    }

    // On a screen with twice the pixels the icon also holds the @2x picture,
    // which is drawn at exactly twice the size.
    void embeddedPictures()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, doubleFileName);
        QFETCH(QSize, size);
        const QImage picture(fileName);
        const QImage doubled(doubleFileName);
        QCOMPARE(picture.size(), size);
        QCOMPARE(doubled.size(), size * 2);

        const bool doubleScreen = qApp->devicePixelRatio() > 1.0;
        const QIcon icon = pngIcon(fileName);
        QVERIFY(!icon.isNull());
        QList<QSize> sizes{size};
        if (doubleScreen)
            sizes.append(size * 2);
        QCOMPARE(icon.availableSizes(), sizes);
        // The same pixels as the toolkit's own reading of the files: the
        // largest picture the icon holds, unscaled.
        const QImage &largest = doubleScreen ? doubled : picture;
        QCOMPARE(pixels(icon.pixmap(size * 2).toImage()), pixels(largest));
        if (!doubleScreen)
            QCOMPARE(pixels(icon.pixmap(size).toImage()), pixels(picture));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing") << directory.filePath("missing.png");
        QTest::newRow("empty") << writeFile("empty.png", QByteArray());
        QTest::newRow("not an image") << writeFile("text.png", "not a picture");
        // A GIF is read only through its plugin, which the icon never asks.
        QTest::newRow("GIF") << writeFile(
            "picture.png", QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///"
                                                  "yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
    }

    void unreadableFiles()
    {
        QFETCH(QString, fileName);
        QVERIFY(pngIcon(fileName).isNull());
    }
};

QTEST_MAIN(TestPngIcon)
#include "tst_pngicon.moc"
