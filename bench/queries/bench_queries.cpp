// Result queries and painting on a dense full-HD page recognised by the real
// Tesseract: what a pointer move, a copy and a repaint cost on the
// user-interface thread.
#include "benchsupport.h"
#include "linkedlayer.h"
#include "samples.h"
#include "session.h"

#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "pipeline/ocrlogic.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QTransform>

#include <cstdio>
#include <functional>

using namespace lumaread;

namespace {

using Access = OcrTextLayerWidgetTestAccess;

// Times each of n calls of f; returns microseconds.
Samples timeEach(int n, const std::function<void()>& f)
{
    // Every call becomes its own sample, so medians can be taken later; each sample also carries
    // the cost of the std::function call and of reading the clock.
    Samples s;
    for (int i = 0; i < n; ++i) {
        const qint64 t0 = bench::nowNs();
        f();
        s.add((bench::nowNs() - t0) / 1e3);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("queries"));
    const QStringList& args = session.args();
    const int n = bench::intOption(args, QStringLiteral("--iterations"), "BENCH_ITERATIONS", 200);
    const QString& tmp = session.tmp();

    QWidget& host = session.host(QSize(1920, 1080));
    bench::LinkedLayer linked;
    OcrTextLayerWidget& layer = linked.widget();
    const QString path = tmp + QStringLiteral("/fullhd.png");
    bench::savePng(bench::fullHdPage(3), path);
    // All the figures below need a recognised page, so a failure ends the run with exit code 1
    // before anything is measured.
    if (!linked.recognise(host, path, 180000)) {
        std::fprintf(stderr, "the page was not recognised\n");
        return 1;
    }
    // Lets events still queued after the recognition run before the layer's size and results are
    // read.
    QCoreApplication::processEvents();
    OcrLogic* logic = Access::ocrLogic(layer);
    const QRectF all(layer.rect());
    // These are plain pointers into the result tree, read again by wordCentre, so the tree must
    // outlive their use.
    const QList<const OcrResultNode*> lines = logic->itemsIntersecting(all, OcrLevel::Line, 0);
    const int words = logic->rectsAtLevel(OcrLevel::Word, 0).size();
    const int paragraphs = logic->rectsAtLevel(OcrLevel::Paragraph, 0).size();
    printNote(QStringLiteral("page recognised: %1 words, %2 lines, %3 paragraphs; widget %4x%5")
                  .arg(words)
                  .arg(lines.size())
                  .arg(paragraphs)
                  .arg(layer.width())
                  .arg(layer.height()));
    // Six lines are enough for the cut below: it starts at index 2 and then ends at index min(4,
    // 22) = 4, still two lines further down.
    if (lines.size() < 6) {
        std::fprintf(stderr, "too few lines recognised\n");
        return 1;
    }

    // A selection that cuts a word at both ends: from the middle of the
    // second word of the third line to the middle of the second-to-last word
    // of a line far below.
    auto wordCentre = [&](const OcrResultNode* line, int index) {
        const QList<OcrResultNode*> ws = line->children.values();
        // A negative index counts from the end: -2 in a line of 8 words is index 6. The bounds
        // serve short lines: in a line of one word both 1 and -2 end up at index 0.
        const OcrResultNode* w = ws.at(qBound(0, index < 0 ? ws.size() + index : index, ws.size() - 1));
        // The word's box goes through the current transform, so that the centre lies in the same
        // coordinates as the rectangles passed to the selection queries.
        return logic->currentTransform().mapRect(QRectF(w->rect)).center();
    };
    const OcrResultNode* firstLine = lines.at(2);
    // The second-to-last line, but never beyond index 22: a page of 40 lines ends the cut at 22,
    // one of 10 lines at 8.
    const OcrResultNode* lastLine = lines.at(qMin(lines.size() - 2, 22));
    const QPointF from = wordCentre(firstLine, 1);
    const QPointF to = wordCentre(lastLine, -2);
    // The end point may lie left of the start point, which would give a negative width;
    // normalized() swaps the edges.
    const QRectF cut = QRectF(from, to).normalized();
    // One pixel wider than cut, only to be a different rectangle with nearly the same work behind
    // it.
    const QRectF cutNudged = cut.adjusted(0, 0, 1, 0);
    printNote(QStringLiteral("cut selection: %1 lines, text of %2 characters")
                  .arg(logic->selectionRects(cut, 0).size())
                  .arg(logic->textInRect(cut, 0).size()));

    const QTransform identity;
    // Ten times the iterations of the rebuild figures, 2000 calls by default, as a single cached
    // call is very short for the clock.
    printFigure(QStringLiteral("queries_rectsAtLevel_word_cached"),
                timeEach(n * 10, [&] { logic->rectsAtLevel(OcrLevel::Word, 0); }),
                QStringLiteral("us"));
    // Setting the transform is inside the timed call, so this figure is the cost of both steps.
    // main sets no other transform afterwards.
    printFigure(QStringLiteral("queries_rectsAtLevel_word_rebuild"), timeEach(n, [&] {
                    logic->setTransform(identity);
                    logic->rectsAtLevel(OcrLevel::Word, 0);
                }),
                QStringLiteral("us"));
    printFigure(QStringLiteral("queries_rectsAtLevel_paragraph_rebuild"), timeEach(n, [&] {
                    logic->setTransform(identity);
                    logic->rectsAtLevel(OcrLevel::Paragraph, 0);
                }),
                QStringLiteral("us"));
    printFigure(QStringLiteral("queries_hitTest_paragraph_cached"), timeEach(n * 10, [&] {
                    logic->hitTest(QPoint(int(from.x()), int(from.y())), OcrLevel::Paragraph);
                }),
                QStringLiteral("us"));
    int flip = 0;
    // Alternating the two rectangles means that no call repeats the one before it within this
    // loop. The counter is raised first, so odd calls use cut and even ones cutNudged.
    printFigure(QStringLiteral("queries_selectionRects_cut_rebuild"), timeEach(n, [&] {
                    logic->selectionRects(++flip % 2 ? cut : cutNudged, 0);
                }),
                QStringLiteral("us"));
    // After an even n the last rectangle above was cutNudged, so the first sample here still pays
    // for the change back to cut; the median hides it.
    printFigure(QStringLiteral("queries_selectionRects_cut_cached"),
                timeEach(n * 10, [&] { logic->selectionRects(cut, 0); }), QStringLiteral("us"));
    // The same alternation for the whole widget, against a rectangle one pixel narrower.
    printFigure(QStringLiteral("queries_selectionRects_ctrlA_rebuild"), timeEach(n, [&] {
                    logic->selectionRects(++flip % 2 ? all : all.adjusted(0, 0, -1, 0), 0);
                }),
                QStringLiteral("us"));
    // A quarter of the iterations, but at least 5: 200 gives 50, and 10 gives 5 instead of 2.
    printFigure(QStringLiteral("queries_textInRect_ctrlA"),
                timeEach(qMax(5, n / 4), [&] { logic->textInRect(all, 0); }), QStringLiteral("us"));
    printFigure(QStringLiteral("queries_textInRect_cut_both_ends"),
                timeEach(qMax(5, n / 4), [&] { logic->textInRect(cut, 0); }), QStringLiteral("us"));

    // One full repaint in text mode with the cut selection, into an image.
    Access::textModeOn(layer) = true;
    // The state is written straight into the widget instead of being reached by mouse and key
    // events, so the selection is exactly the rectangle of the text queries above.
    Access::selectionRect(layer) = cut;
    QImage frame(layer.size(), QImage::Format_ARGB32_Premultiplied);
    auto repaint = [&] {
        // Clearing keeps a frame from being drawn over the one before it; its cost is part of
        // every repaint sample.
        frame.fill(Qt::transparent);
        layer.render(&frame);
    };
    repaint(); // the tint colour is computed once per process, here
    const Samples withButton = timeEach(n, repaint);
    // Turned off only for the comparison without the button, and back on before the uncached
    // repaints, which have to draw it.
    Access::resultReady(layer) = false;
    const Samples withoutButton = timeEach(n, repaint);
    Access::resultReady(layer) = true;
    // QPixmap::load keeps the rendered button in the pixmap cache, so most
    // paints only look it up; a host's large pictures can push it out, and
    // then every paint renders the SVG again.
    const Samples svgLoad = timeEach(n, [] {
        QPixmap picture;
        picture.load(QStringLiteral(":/Resources/ocr.svg"));
    });
    Samples svgRender;
    Samples uncachedRepaint;
    for (int i = 0; i < n; ++i) {
        QPixmapCache::clear();
        qint64 t0 = bench::nowNs();
        QPixmap picture;
        picture.load(QStringLiteral(":/Resources/ocr.svg"));
        svgRender.add((bench::nowNs() - t0) / 1e3);
        // Cleared a second time because the load just timed has put the picture back into the
        // cache, and the repaint would find it there. Both clears stay outside the timed spans.
        QPixmapCache::clear();
        t0 = bench::nowNs();
        repaint();
        uncachedRepaint.add((bench::nowNs() - t0) / 1e3);
    }
    // The share sets the median against the frame time of a 60 Hz screen: 500 us would print as
    // 3.0%.
    printFigure(QStringLiteral("paint_textmode_selection_fullhd"), withButton, QStringLiteral("us"),
                QStringLiteral("frame=16667us share=%1%")
                    .arg(100 * withButton.median() / 16667, 0, 'f', 1));
    printFigure(QStringLiteral("paint_textmode_selection_fullhd_no_button"), withoutButton,
                QStringLiteral("us"));
    printFigure(QStringLiteral("paint_textmode_selection_fullhd_svg_uncached"), uncachedRepaint,
                QStringLiteral("us"));
    // Two views of the button's cost: the load alone, and the difference of the two repaint
    // medians, which includes drawing it. With 500 us and 400 us the latter prints 20.0%.
    printFigure(QStringLiteral("paint_button_svg_load_cached"), svgLoad, QStringLiteral("us"),
                QStringLiteral("share_of_repaint=%1% (with-without button=%2%)")
                    .arg(100 * svgLoad.median() / withButton.median(), 0, 'f', 1)
                    .arg(100 * (withButton.median() - withoutButton.median()) / withButton.median(),
                         0, 'f', 1));
    // Set against the uncached repaint, since that one also has to render the SVG; the cached
    // repaint would overstate the share.
    printFigure(QStringLiteral("paint_button_svg_load_uncached"), svgRender, QStringLiteral("us"),
                QStringLiteral("share_of_repaint=%1%")
                    .arg(100 * svgRender.median() / uncachedRepaint.median(), 0, 'f', 1));
    return 0;
}
