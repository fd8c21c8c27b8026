// Does the module's result read like one bare Tesseract run? On each page of
// the end-to-end set, the module's result tree against that of the bare
// command line with one thread on the same picture: the same words (text,
// and box within 2 pixels), in the same reading order, grouped into the same
// lines, paragraphs and blocks. A host reaches the tree only through the
// text and the selection, so the module's code is linked in here to read it;
// the times are measured by bench_endtoend through the loaded module.
#include "benchsupport.h"
#include "linkedlayer.h"
#include "samples.h"
#include "session.h"
#include "treecomparison.h"
#include "treeshape.h"

#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/tsvreader.h"
#include "pipeline/ocrlogic.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <memory>

using namespace lumaread;

namespace {

// Boxes of the same word may differ by this much: a region's own run sees
// the anti-aliased edge of a glyph from a slightly different context.
constexpr int kBoxTolerancePx = 2;

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("structure"));
    const QString& tmp = session.tmp();

    QWidget& host = session.host(QSize(1920, 1080));
    bench::LinkedLayer linked;
    OcrTextLayerWidget& layer = linked.widget();

    const QString tesseract = bench::realTesseract();
    const QString outBase = tmp + QStringLiteral("/bare");
    const QList<bench::SpeedPage> pages =
        bench::selectPages(bench::speedPages(1), session.args());
    QStringList failed;
    QStringList differentGroups;
    for (const bench::SpeedPage& page : pages) {
        const QString prefix = QStringLiteral("endtoend_") + page.name;
        const QString source = tmp + QLatin1Char('/') + page.name + QStringLiteral(".png");
        bench::savePng(page.picture, source);

        if (!linked.recognise(host, source, 300000)) {
            printNote(QStringLiteral("%1: the module did not recognise the page").arg(page.name));
            failed.append(page.name);
            continue;
        }
        const TreeShape module(OcrTextLayerWidgetTestAccess::ocrLogic(layer)->result().get());

        const bench::ChildRun run = bench::runChild(
            tesseract, bench::tesseractArguments(source, outBase), bench::tesseractEnvironment(true));
        QFile tsv(outBase + QStringLiteral(".tsv"));
        if (run.exitCode != 0 || !tsv.open(QIODevice::ReadOnly)) {
            printNote(QStringLiteral("%1: the bare run failed").arg(page.name));
            failed.append(page.name);
            continue;
        }
        // Read as the module reads its own runs: the same reader, the same
        // threshold for weak words.
        const std::unique_ptr<OcrResultNode> bareRoot = parseTsv(tsv.readAll());
        tsv.remove();
        pruneEmpty(bareRoot.get());
        const TreeShape bare(bareRoot.get());

        const TreeComparison c(module, bare, kBoxTolerancePx);
        printCount(prefix + QStringLiteral("_words"), module.words().size(), QStringLiteral("n"),
                   QStringLiteral("bare=%1 unpaired: module %2, bare %3")
                       .arg(bare.words().size())
                       .arg(c.unpairedModuleWords())
                       .arg(c.unpairedBareWords()));
        printCount(prefix + QStringLiteral("_words_same"), c.sameWords(), QStringLiteral("1/0"),
                   QStringLiteral("goal=1 (text, and box within %1 px)").arg(kBoxTolerancePx));
        printCount(prefix + QStringLiteral("_box_largest_difference"), c.largestEdgeDifference(),
                   QStringLiteral("px"), QStringLiteral("(one edge, over the paired words)"));
        printCount(prefix + QStringLiteral("_order_same"), c.sameOrder(), QStringLiteral("1/0"),
                   QStringLiteral("goal=1"));
        printCount(prefix + QStringLiteral("_lines"), module.lines(), QStringLiteral("n"),
                   QStringLiteral("bare=%1").arg(bare.lines()));
        printCount(prefix + QStringLiteral("_lines_same"), c.sameLines(), QStringLiteral("1/0"),
                   QStringLiteral("goal=1"));
        printCount(prefix + QStringLiteral("_paragraphs"), module.paragraphs(), QStringLiteral("n"),
                   QStringLiteral("bare=%1").arg(bare.paragraphs()));
        printCount(prefix + QStringLiteral("_paragraphs_same"), c.sameParagraphs(),
                   QStringLiteral("1/0"), QStringLiteral("goal=1 or a documented difference"));
        printCount(prefix + QStringLiteral("_blocks"), module.blocks(), QStringLiteral("n"),
                   QStringLiteral("bare=%1 same=%2").arg(bare.blocks()).arg(c.sameBlocks() ? 1 : 0));
        if (!c.sameWords() || !c.sameOrder() || !c.sameLines())
            failed.append(page.name);
        else if (!c.sameParagraphs() || !c.sameBlocks())
            differentGroups.append(page.name);
    }
    if (!differentGroups.isEmpty())
        printNote(QStringLiteral("paragraphs or blocks differ on: %1")
                      .arg(differentGroups.join(QStringLiteral(", "))));
    if (!failed.isEmpty()) {
        printNote(QStringLiteral("words, order or lines differ on: %1")
                      .arg(failed.join(QStringLiteral(", "))));
        return 1;
    }
    printNote(QStringLiteral("words, order and lines the same on every page"));
    return 0;
}
