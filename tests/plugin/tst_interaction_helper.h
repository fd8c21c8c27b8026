#pragma once
// A text layer over a shown host window, with a prepared (fake Tesseract) or
// a real recognition result. Shared by the painting, interaction and copy
// tests of the layer.

#include "common/layeraccess.h"
#include "common/testsupport.h"

#include "pipeline/ocrlogic.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <memory>

using namespace lumaread;

namespace layertest {

using Access = OcrTextLayerWidgetTestAccess;

// Holds the layer's multi-click window open while it lives: the click
// timer's ticks are held back, so that clicks a loaded machine takes longer
// than the window for still land inside it, as a user's quick clicks do.
// The window's own length is not what such tests judge. It closes at the
// timer's first tick after release().
class HeldClickWindow : public QObject
{
public:
    explicit HeldClickWindow(OcrTextLayerWidget& layer)
        : timer(Access::clickTimer(layer))
    {
        timer->installEventFilter(this);
    }
    ~HeldClickWindow() override { release(); }
    void release()
    {
        if (timer)
            timer->removeEventFilter(this);
        timer = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == timer && event->type() == QEvent::Timer;
    }

private:
    QTimer* timer;
};

// The picture of a prepared result: each word's text drawn into its box, so
// a screenshot shows the text where the result says it is.
inline QImage drawWords(const QList<testsupport::DrawnWord>& words, const QSize& size,
                        const QColor& background = Qt::white, const QColor& ink = Qt::black)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setPen(ink);
    for (const testsupport::DrawnWord& w : words) {
        painter.setFont(testsupport::testFont(QStringLiteral("Liberation Sans"), w.box.height() - 4));
        painter.drawText(w.box, Qt::AlignCenter, w.text);
    }
    return image;
}

// Three lines of one paragraph, in picture pixels:
//   "Quick brown fox" y 36..60, "jumps over" y 70..94, "lazy dogs" y 104..128
// The paragraph is (20, 36, 200, 92); the OCR button (0, 0, 32, 32) lies
// clear of it; (300, 150) is off the text.
inline QList<testsupport::DrawnWord> threeLineWords()
{
    auto word = [](const char* text, int x, int y, int w, int line) {
        testsupport::DrawnWord d;
        d.text = QString::fromLatin1(text);
        d.box = QRect(x, y, w, 24);
        d.line = line;
        return d;
    };
    return {word("Quick", 20, 36, 70, 0), word("brown", 100, 36, 70, 0), word("fox", 180, 36, 40, 0),
            word("jumps", 20, 70, 70, 1), word("over", 100, 70, 60, 1),
            word("lazy", 20, 104, 50, 2),  word("dogs", 80, 104, 60, 2)};
}
inline QSize threeLineSize() { return QSize(360, 200); }
inline QRectF threeLineParagraph() { return QRectF(20, 36, 200, 92); }
inline QString threeLineText() { return QStringLiteral("Quick brown fox\njumps over\nlazy dogs"); }

// One "page, block, paragraph, line, word" chain per rectangle: paragraphs
// with the given boxes, each holding one word of the same box.
inline QByteArray tsvForParagraphs(const QList<QRect>& paragraphs, const QSize& page)
{
    using testsupport::tsvRow;
    QByteArray tsv = testsupport::tsvHeader();
    tsv += tsvRow(1, 1, 0, 0, 0, 0, QRect(QPoint(0, 0), page), -1, QString());
    tsv += tsvRow(2, 1, 1, 0, 0, 0, QRect(QPoint(0, 0), page), -1, QString());
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QRect& r = paragraphs.at(i);
        tsv += tsvRow(3, 1, 1, i + 1, 0, 0, r, -1, QString());
        tsv += tsvRow(4, 1, 1, i + 1, 1, 0, r, -1, QString());
        tsv += tsvRow(5, 1, 1, i + 1, 1, 1, r, 96.0, QStringLiteral("word%1").arg(i + 1));
    }
    return tsv;
}

// A shown host window (white, larger than the pictures) with the layer as
// its child. The module folder is set up before the layer exists, since the
// layer registers the button pictures when it is constructed.
class LayerFixture
{
public:
    explicit LayerFixture(const QString& program = testsupport::fakeTesseract(),
                          QWidget* customHost = nullptr)
        : moduleDir(program)
        , host(customHost ? customHost : new QWidget)
    {
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, Qt::white);
        host->setPalette(palette);
        host->resize(700, 500);
        host->move(60, 40);
        layer = new OcrTextLayerWidget(host.get());
        reports = std::make_unique<QSignalSpy>(layer, &OcrTextLayerWidget::sendInfo);
        host->show();
        exposed = QTest::qWaitForWindowExposed(host.get());
    }

    ~LayerFixture() { qunsetenv("FAKE_TESSERACT_TSV"); }

    // Attaches picture (saved as a new PNG file) at topLeft, the fake
    // Tesseract answering tsv, and waits for the result report. False when
    // no report came.
    bool attach(const QImage& picture, const QByteArray& tsv, const QPoint& topLeft = QPoint(20, 10))
    {
        return prepareResult(tsv) && attach(picture, topLeft);
    }

    // Attaches picture with the result prepareResult set last, or with the
    // real Tesseract when the fixture was made with it.
    bool attach(const QImage& picture, const QPoint& topLeft = QPoint(20, 10))
    {
        const QString path = savePicture(picture);
        if (path.isEmpty())
            return false;
        const int before = reports->count();
        layer->attach(host.get(), path, topLeft);
        return waitForResult(before);
    }

    // The fake Tesseract answers tsv from now on.
    bool prepareResult(const QByteArray& tsv)
    {
        const QString path = files.filePath(QStringLiteral("result%1.tsv").arg(++count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(tsv) != tsv.size())
            return false;
        file.close();
        qputenv("FAKE_TESSERACT_TSV", QFile::encodeName(path));
        return true;
    }

    // A new PNG file of picture; "" when it could not be written.
    QString savePicture(const QImage& picture)
    {
        const QString path = files.filePath(QStringLiteral("picture%1.png").arg(++count));
        return picture.save(path) ? path : QString();
    }

    // Waits for the next report after the first reportsBefore; true when it
    // is a result report.
    bool waitForResult(int reportsBefore)
    {
        if (!testsupport::waitForSignals(*reports, reportsBefore + 1))
            return false;
        // The result turns valid once the report's emission has returned;
        // let the repaint it asked for run too.
        QCoreApplication::processEvents();
        const QVariantMap map = reports->at(reportsBefore).at(1).toMap();
        return map.value(QStringLiteral("action")).toString() == QLatin1String("result");
    }

    QList<QVariantMap> reportsWith(const QString& action) const
    {
        QList<QVariantMap> found;
        for (const QList<QVariant>& args : qAsConst(*reports)) {
            const QVariantMap map = args.at(1).toMap();
            if (map.value(QStringLiteral("action")).toString() == action)
                found.append(map);
        }
        return found;
    }

    // Puts the pointer at p of the layer and delivers the move that brings
    // it there through the window, as a real pointer would. (On offscreen,
    // QCursor::setPos moves the pointer without a move event.) While a button
    // is held the move goes to the layer, where the press went: the window
    // saw no press, and Qt 6 drops a move with buttons held that no press
    // grabbed. A pointer that stays where it is makes no move.
    void pointAt(const QPoint& p)
    {
        const QPoint global = layer->mapToGlobal(p);
        const bool moves = QCursor::pos() != global;
        QCursor::setPos(global);
        if (held != Qt::NoButton) {
            if (moves) {
                QMouseEvent move(QEvent::MouseMove, p, global, Qt::NoButton, held, Qt::NoModifier);
                QCoreApplication::sendEvent(layer, &move);
            }
        } else {
            QWindow* window = layer->window()->windowHandle();
            QTest::mouseMove(window, window->mapFromGlobal(global));
        }
        QCoreApplication::processEvents();
    }
    void press(const QPoint& p, Qt::MouseButton b = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        pointAt(p);
        QTest::mousePress(layer, b, modifiers, p);
        held |= b;
    }
    void release(const QPoint& p, Qt::MouseButton b = Qt::LeftButton)
    {
        pointAt(p);
        QTest::mouseRelease(layer, b, Qt::NoModifier, p);
        held &= ~Qt::MouseButtons(b);
    }
    void click(const QPoint& p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }
    // What the toolkit delivers for a double click: press, release, double
    // click, release.
    void doubleClick(const QPoint& p, Qt::MouseButton b = Qt::LeftButton)
    {
        const HeldClickWindow window(*layer);
        click(p, b);
        pointAt(p);
        QTest::mouseDClick(layer, b, Qt::NoModifier, p);
        held |= b;
        release(p, b);
    }

    // The host window as shown, cut to the layer's rectangle (so pixel
    // coordinates are the layer's).
    QImage shot() const
    {
        return host->grab(layer->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    testsupport::ModuleDir moduleDir;
    std::unique_ptr<QWidget> host;
    OcrTextLayerWidget* layer = nullptr;
    std::unique_ptr<QSignalSpy> reports;
    bool exposed = false;

private:
    QTemporaryDir files;
    int count = 0;
    Qt::MouseButtons held;
};

// colour drawn with alpha over background, as the raster engine does it.
inline QRgb blend(const QColor& background, const QColor& colour)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(background);
    QPainter painter(&one);
    painter.fillRect(one.rect(), colour);
    painter.end();
    return one.pixel(0, 0);
}

inline bool closeTo(QRgb a, QRgb b, int tolerance = 1)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QByteArray describe(QRgb c)
{
    return QByteArray("rgb(") + QByteArray::number(qRed(c)) + ',' + QByteArray::number(qGreen(c))
        + ',' + QByteArray::number(qBlue(c)) + ')';
}

} // namespace layertest
