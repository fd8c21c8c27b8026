#pragma once

// Shared by the selection and text tests: pictures of drawn text recognised
// by the real Tesseract, where the drawn characters lie, and results
// prepared for the fake Tesseract.

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "model/ocrlevel.h"
#include "pipeline/ocrlogic.h"
#include "pipeline/pipelinetestsupport.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace lumaread;

namespace geometrytest {

// r at the display scale s.
inline QRectF scaled(const QRectF& r, double s)
{
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

// The box Tesseract reports for text drawn in font with its pen at pen: its
// ink (every pixel darker than middle grey), in whole pixels.
inline QRect drawnInkBox(const QString& text, const QFont& font, const QPoint& pen)
{
    const QFontMetrics metrics(font);
    // Glyphs may reach a little beyond the metrics' bounds.
    const int margin = metrics.height();
    const QRect area = metrics.boundingRect(text).adjusted(-margin, -margin, margin, margin);
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(-area.topLeft(), text);
    painter.end();
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink.translated(pen + area.topLeft());
}

// Lines of text drawn in one font, and where each word went.
struct DrawnText
{
    QFont font;
    QImage picture;
    QList<testsupport::DrawnWord> words;

    // The word drawn with this text (the first one when several are).
    const testsupport::DrawnWord& word(const QString& text) const
    {
        for (const testsupport::DrawnWord& w : words) {
            if (w.text == text)
                return w;
        }
        qFatal("no drawn word %s", qPrintable(text));
        return words.first();
    }

    // Where character k of word begins as drawn (k = its length: where the
    // word ends). The words' boxes are their ink; the pen started left of it
    // by the ink's offset.
    double charX(const testsupport::DrawnWord& w, int k) const
    {
        const double pen = w.box.x() - QFontMetrics(font).boundingRect(w.text).x();
        return pen + testsupport::drawnCharacterX(w.text, font).at(k);
    }
    double middleOf(const testsupport::DrawnWord& w, int k) const
    {
        return (charX(w, k) + charX(w, k + 1)) / 2;
    }
    // Half-way between the end of word a and the start of word b.
    double gapBetween(const testsupport::DrawnWord& a, const testsupport::DrawnWord& b) const
    {
        return (charX(a, a.text.size()) + charX(b, 0)) / 2;
    }
    // The vertical middle of a drawn line.
    double lineMiddle(int line) const
    {
        for (const testsupport::DrawnWord& w : words) {
            if (w.line == line)
                return w.box.center().y();
        }
        qFatal("no drawn line %d", line);
        return 0;
    }
};

inline DrawnText drawText(const QStringList& lines, const QString& family, int pixelSize,
                          double lineSpacing = 1.8)
{
    DrawnText drawn;
    drawn.font = testsupport::testFont(family, pixelSize);
    drawn.picture = testsupport::drawTextPicture(lines, drawn.font, &drawn.words, Qt::white, Qt::black,
                                                 40, lineSpacing);
    return drawn;
}

// An OcrLogic whose result is program's recognition of picture (the real
// Tesseract by default); null when no valid result came.
inline std::unique_ptr<OcrLogic> recognised(const QImage& picture,
                                            const QString& program = testsupport::realTesseract())
{
    auto logic = std::make_unique<OcrLogic>(nullptr, QStringLiteral("tesseract"));
    logic->setConfig({{QStringLiteral("tesseract_path"), program}});
    if (pipelinetest::recognise(*logic, QPixmap::fromImage(picture)).isEmpty() || !logic->isResultValid())
        return nullptr;
    return logic;
}

// The recognised lines, words joined by single spaces.
inline QStringList recognisedLines(const OcrLogic& logic)
{
    QStringList lines;
    for (const OcrResultNode* line : itemsAtLevel(logic.result().get(), OcrLevel::Line)) {
        QStringList words;
        for (const OcrResultNode* word : line->children)
            words.append(word->text);
        lines.append(words.join(QLatin1Char(' ')));
    }
    return lines;
}

// One prepared word: its text and its box in picture pixels.
struct Word
{
    QString text;
    QRect box;
};

// A prepared result of one page and block: paragraphs of lines of words.
// A line's box is the union of its words' boxes, widened to lineRight when
// that lies further right.
struct Line
{
    QList<Word> words;
    int lineRight = 0;
};
inline QByteArray tsvForParagraphs(const QList<QList<Line>>& paragraphs, const QSize& page)
{
    using testsupport::tsvRow;
    QByteArray tsv = testsupport::tsvHeader();
    tsv += tsvRow(1, 1, 0, 0, 0, 0, QRect(QPoint(0, 0), page), -1, QString());
    tsv += tsvRow(2, 1, 1, 0, 0, 0, QRect(QPoint(0, 0), page), -1, QString());
    int lineNumber = 0;
    for (int p = 0; p < paragraphs.size(); ++p) {
        QRect paragraphBox;
        QList<QRect> lineBoxes;
        for (const Line& line : paragraphs.at(p)) {
            QRect box;
            for (const Word& w : line.words)
                box |= w.box;
            if (line.lineRight > box.right())
                box.setRight(line.lineRight);
            lineBoxes.append(box);
            paragraphBox |= box;
        }
        tsv += tsvRow(3, 1, 1, p + 1, 0, 0, paragraphBox, -1, QString());
        for (int l = 0; l < paragraphs.at(p).size(); ++l) {
            const Line& line = paragraphs.at(p).at(l);
            tsv += tsvRow(4, 1, 1, p + 1, ++lineNumber, 0, lineBoxes.at(l), -1, QString());
            for (int w = 0; w < line.words.size(); ++w)
                tsv += tsvRow(5, 1, 1, p + 1, lineNumber, w + 1, line.words.at(w).box, 95.5,
                              line.words.at(w).text);
        }
    }
    return tsv;
}

// A shown host window and a layer in it, attached to pictures through a
// module folder whose Tesseract is program.
struct Layer
{
    explicit Layer(const QString& program)
        : moduleDir(program)
    {
        host.resize(700, 500);
        layer = new OcrTextLayerWidget(&host);
        reports = std::make_unique<QSignalSpy>(layer, &OcrTextLayerWidget::sendInfo);
        host.show();
    }

    bool attach(const QImage& picture)
    {
        const QString path = files.filePath(QStringLiteral("picture%1.png").arg(++count));
        if (!picture.save(path))
            return false;
        const int before = reportsWith(QStringLiteral("result"));
        layer->attach(&host, path, QPoint(0, 0));
        const QDeadlineTimer deadline(60000);
        while (reportsWith(QStringLiteral("result")) <= before && !deadline.hasExpired())
            QTest::qWait(10);
        return reportsWith(QStringLiteral("result")) > before;
    }

    int reportsWith(const QString& action) const
    {
        int n = 0;
        for (const QList<QVariant>& args : qAsConst(*reports))
            n += args.at(1).toMap().value(QStringLiteral("action")).toString() == action;
        return n;
    }

    testsupport::ModuleDir moduleDir;
    QWidget host;
    OcrTextLayerWidget* layer = nullptr;
    std::unique_ptr<QSignalSpy> reports;
    QTemporaryDir files;
    int count = 0;
};

} // namespace geometrytest
