#include "ui/pngicon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

// Icons read with the built-in PNG reader alone, from the embedded pictures
// and from files that are not readable PNGs.
class TestPngIcon : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir directory;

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
        QTest::addColumn<QSize>("size");
        QTest::newRow("Add to Slack") << ":/images/add_to_slack.png" << QSize(139, 40);
        QTest::newRow("window icon") << ":/icons/nudora-64.png" << QSize(64, 64);
    }

    void embeddedPictures()
    {
        QFETCH(QString, fileName);
        QFETCH(QSize, size);
        const QIcon icon = pngIcon(fileName);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{size});
        // The same pixels as the toolkit's own reading of the file.
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(fileName).convertToFormat(QImage::Format_ARGB32));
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
