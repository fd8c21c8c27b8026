#pragma once

// Small helpers shared by the text layer's tests: pictures on disk, the
// fake Tesseract's log and the shape of usage reports.

#include "common/testsupport.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>

using namespace lumaread;

namespace layerfixture {


// Draws a picture of the given size (a gradient with a mark in it, so that
// no two sizes look alike and lossy formats still decode to something) and
// saves it at path in format (by the suffix when null). Returns path, or an
// empty string when it could not be saved.
inline QString savePicture(const QString& path, const QSize& size, const char* format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(250, 250, 240));
    gradient.setColorAt(1, QColor(120, 160, 200));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2));
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, format) ? path : QString();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A complete 1 x 1 GIF89a: Qt reads GIF but does not write it.
inline QByteArray tinyGif()
{
    static const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, // screen, 2 colours
        0x00, 0x00, 0x00, 0xff, 0xff, 0xff,                                   // palette
        0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00,                       // graphic control
        0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,           // image descriptor
        0x02, 0x02, 0x44, 0x01, 0x00,                                         // LZW data
        0x3b};                                                                // trailer
    return QByteArray(reinterpret_cast<const char*>(bytes), int(sizeof(bytes)));
}

// How many times the fake Tesseract has started (its log gets a run's
// arguments before it sleeps).
inline int fakeRuns(const QString& logPath)
{
    return testsupport::fakeTesseractRuns(logPath).size();
}

// The image-info keys a report carries for the picture file at path, with
// the width and height the test expects of it (both -1: it must not load).
inline QVariantMap imageInfo(const QString& path, int width, int height)
{
    QVariantMap info;
    const QFileInfo file(path);
    info.insert(QStringLiteral("type"), file.suffix().toLower());
    info.insert(QStringLiteral("size"), qint64(file.exists() ? file.size() : 0));
    if (width >= 0) {
        info.insert(QStringLiteral("depth"), QPixmap(path).depth());
        info.insert(QStringLiteral("width"), width);
        info.insert(QStringLiteral("height"), height);
    }
    return info;
}

inline QVariantMap merged(QVariantMap a, const QVariantMap& b)
{
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// Compares one sendInfo emission (category, map) with the expected map:
// the same keys, the same values, and the value types a host relies on
// ("size" 64-bit, "depth"/"width"/"height" int, everything else a string).
// "costtime" is expected to be decimal digits; give it as "*" to accept any.
// Returns a description of the first difference, empty when they match.
inline QString reportMismatch(const QList<QVariant>& emission, const QVariantMap& expected)
{
    if (emission.size() != 2)
        return QStringLiteral("emission with %1 arguments").arg(emission.size());
    if (emission.at(0).userType() != QMetaType::QString
        || emission.at(0).toString() != QLatin1String("oversea_lumaread"))
        return QStringLiteral("category ") + emission.at(0).toString();
    const QVariantMap map = emission.at(1).toMap();
    if (map.keys() != expected.keys())
        return QStringLiteral("keys %1, expected %2")
            .arg(map.keys().join(QLatin1Char(',')), expected.keys().join(QLatin1Char(',')));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& key = it.key();
        int wantedType = QMetaType::QString;
        if (key == QLatin1String("size"))
            wantedType = QMetaType::LongLong;
        else if (key == QLatin1String("depth") || key == QLatin1String("width")
                 || key == QLatin1String("height"))
            wantedType = QMetaType::Int;
        if (it.value().userType() != wantedType)
            return QStringLiteral("%1 has type %2").arg(key, QLatin1String(it.value().typeName()));
        const QVariant want = expected.value(key);
        if (key == QLatin1String("costtime")) {
            const QString cost = it.value().toString();
            bool digits = !cost.isEmpty();
            for (const QChar c : cost)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digits)
                return QStringLiteral("costtime \"%1\" is not a decimal number").arg(cost);
            if (want.toString() == QLatin1String("*"))
                continue;
        }
        if (it.value() != want || want.userType() != wantedType)
            return QStringLiteral("%1 = %2, expected %3")
                .arg(key, it.value().toString(), want.toString());
    }
    return QString();
}

// What every layer test here sets up: a module folder whose Tesseract is the
// fake (or the program given), a scratch folder, a host widget and a
// parentless layer whose usage reports are recorded.
struct LayerUnderTest
{
    std::unique_ptr<testsupport::ModuleDir> moduleDir;
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<QWidget> host;
    QPointer<OcrTextLayerWidget> layer;
    std::unique_ptr<QSignalSpy> reports;

    QString path(const QString& name) const { return files->filePath(name); }

    void useProgram(const QString& program)
    {
        // One override at a time: the old folder's destructor clears it.
        moduleDir.reset();
        moduleDir = std::make_unique<testsupport::ModuleDir>(program);
    }

    // False when the scratch folder could not be made.
    bool setUpLayer(const QSize& hostSize)
    {
        useProgram(testsupport::fakeTesseract());
        files = std::make_unique<QTemporaryDir>();
        host = std::make_unique<QWidget>();
        host->resize(hostSize);
        layer = new OcrTextLayerWidget(nullptr);
        reports = std::make_unique<QSignalSpy>(layer.data(), &OcrTextLayerWidget::sendInfo);
        return files->isValid();
    }

    // Destroys the layer with its host, or alone when it never got one, and
    // forgets what the fake was told. False when the layer outlived it.
    bool tearDownLayer()
    {
        reports.reset();
        if (layer && !layer->parent())
            delete layer.data();
        host.reset();
        for (const char* name : {"FAKE_TESSERACT_LOG", "FAKE_TESSERACT_TSV", "FAKE_TESSERACT_DELAY"})
            qunsetenv(name);
        moduleDir.reset();
        files.reset();
        return layer.isNull();
    }

    // Draws lines as page.png (the path goes to picturePath), makes the fake
    // answer with the drawn words, attaches the page at (0, 0) and waits for
    // its result report. The picture, null when a step failed.
    QImage attachPreparedPage(const QStringList& lines, QList<testsupport::DrawnWord>* words,
                              QString* picturePath)
    {
        const QImage image = testsupport::drawTextPicture(
            lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 32), words);
        *picturePath = path(QStringLiteral("page.png"));
        const QString tsv = path(QStringLiteral("page.tsv"));
        if (!image.save(*picturePath) || !writeFile(tsv, testsupport::tsvForWords(*words, image.size())))
            return QImage();
        qputenv("FAKE_TESSERACT_TSV", tsv.toLocal8Bit());
        layer->attach(host.get(), *picturePath, QPoint(0, 0));
        return testsupport::waitForSignals(*reports, 1) ? image : QImage();
    }
};

} // namespace layerfixture
