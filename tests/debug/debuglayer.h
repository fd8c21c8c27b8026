#pragma once

// A text layer built with debug switches, laid over a shown host and
// recognised by the fake Tesseract from a prepared result, so that its words,
// boxes and texts are known to the test.

#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace lumaread;

namespace debuglayer {

using Access = OcrTextLayerWidgetTestAccess;
using testsupport::DrawnWord;

inline LayerSwitches debugSwitches(bool toast = false)
{
    LayerSwitches s;
    s.dbgMode = true;
    s.toastEnabled = toast;
    return s;
}

inline DrawnWord word(const QString& text, const QRect& box, int line)
{
    DrawnWord w;
    w.text = text;
    w.box = box;
    w.line = line;
    return w;
}

// Two lines in picture pixels: "alpha beta" on y 30..59, "of gamma" on
// y 80..109. The drag (50, 40) -> (10, 90) takes the first line whole and
// "of" of the second.
inline QList<DrawnWord> twoLines()
{
    return {word(QStringLiteral("alpha"), QRect(20, 30, 80, 30), 0),
            word(QStringLiteral("beta"), QRect(110, 30, 70, 30), 0),
            word(QStringLiteral("of"), QRect(20, 80, 25, 30), 1),
            word(QStringLiteral("gamma"), QRect(60, 80, 90, 30), 1)};
}

inline QVariantMap reportAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(1).toMap();
}

inline int countReports(const QSignalSpy& spy, const QString& action)
{
    int n = 0;
    for (int i = 0; i < spy.count(); ++i)
        n += reportAt(spy, i).value(QStringLiteral("action")).toString() == action;
    return n;
}

class DebugLayer
{
public:
    // host: where the layer is attached; a window of our own when null.
    explicit DebugLayer(const LayerSwitches& switches = debugSwitches(), QWidget* host = nullptr,
                        const QString& program = testsupport::fakeTesseract())
        : moduleDir(program)
    {
        if (!host) {
            ownHost = std::make_unique<QWidget>();
            ownHost->resize(600, 400);
            ownHost->move(120, 90);
            ownHost->show();
            host = ownHost.get();
        }
        hostWidget = host;
        widget = new OcrTextLayerWidget(nullptr, switches);
        spy = std::make_unique<QSignalSpy>(widget.data(), &OcrTextLayerWidget::sendInfo);
    }

    ~DebugLayer()
    {
        delete widget.data();
        qunsetenv("FAKE_TESSERACT_TSV");
    }

    OcrTextLayerWidget& layer() { return *widget; }
    QWidget& host() { return *hostWidget; }
    QSignalSpy& reports() { return *spy; }

    // Writes a picture of the words (drawn where their boxes say) and makes
    // the fake Tesseract answer with exactly these words. Returns the
    // picture's path, or "" on failure.
    QString prepare(const QList<DrawnWord>& words, const QSize& size = QSize(400, 250))
    {
        const QString tsv = files.filePath(QStringLiteral("result%1.tsv").arg(serial));
        const QString picture = files.filePath(QStringLiteral("picture%1.png").arg(serial));
        ++serial;
        QFile out(tsv);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(testsupport::tsvForWords(words, size));
        out.close();
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(testsupport::testFont(QStringLiteral("DejaVu Sans"), 20));
            for (const DrawnWord& w : words)
                painter.drawText(w.box, Qt::AlignCenter, w.text);
        }
        if (!image.save(picture))
            return QString();
        qputenv("FAKE_TESSERACT_TSV", QFile::encodeName(tsv));
        return picture;
    }

    // prepare, attach at topLeft and wait for the result report.
    bool attach(const QList<DrawnWord>& words, const QPoint& topLeft = QPoint(30, 20),
                const QSize& size = QSize(400, 250))
    {
        const QString picture = prepare(words, size);
        if (picture.isEmpty())
            return false;
        const int before = countReports(*spy, QStringLiteral("result"));
        widget->attach(hostWidget, picture, topLeft);
        return waitForResult(before + 1);
    }

    // Attaches a picture drawn by the caller and recognised by whatever
    // program the module folder holds.
    bool attachPicture(const QImage& image, const QPoint& topLeft = QPoint(30, 20))
    {
        const QString picture = files.filePath(QStringLiteral("picture%1.png").arg(serial++));
        if (!image.save(picture))
            return false;
        const int before = countReports(*spy, QStringLiteral("result"));
        widget->attach(hostWidget, picture, topLeft);
        return waitForResult(before + 1);
    }

    // Sets the selection as a drag or a click would, with its refresh.
    void select(const QRectF& r)
    {
        Access::selectionRect(*widget) = r;
        Access::refreshSelection(*widget);
    }

    // Waits until count result reports have arrived in all.
    bool waitForResult(int count)
    {
        QDeadlineTimer deadline(60000);
        while (countReports(*spy, QStringLiteral("result")) < count) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }

private:
    testsupport::ModuleDir moduleDir;
    QTemporaryDir files;
    int serial = 0;
    std::unique_ptr<QWidget> ownHost;
    QPointer<QWidget> hostWidget;
    QPointer<OcrTextLayerWidget> widget;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace debuglayer
