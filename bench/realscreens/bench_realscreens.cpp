// Word accuracy on screenshots of real programs: xterm (TrueType and X's
// bitmap font, light and reverse video), a Qt widget program (forms, tables,
// a tree, a list beside a text view; Fusion light and dark, 7 pt), GTK 3
// windows, pages of headless Chromium, and desktops of overlapping windows
// over flat, gradient, photo and dark backgrounds. capture.py takes them on
// an Xvfb server of its own and writes the words each shows in reading
// order. Per picture: the layer's text (getFullText through the module
// loaded as a host loads it) and the bare Tesseract's (`tesseract PIC OUT`,
// one OpenMP thread), scored as ordered word accuracy and as the share of
// the words found anywhere, with the time of each.
//
//   bench_realscreens [--pictures DIR | --keep DIR] [--only PREFIX] [--details]
//                     [--pieces NAME[,NAME]] [--save-pieces DIR]
//
// --pictures reads pictures taken before (DIR/manifest.txt) instead of
// taking new ones; --keep takes them into DIR and leaves them there.
// --details prints the words each side missed or added; --pieces prints the
// pieces the layer hands to Tesseract for the named pictures, and
// --save-pieces writes them there as PNG files (NAME-pieceN.png), as
// Tesseract reads them.
#include "benchsupport.h"
#include "freshattach.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include "engine/ocrengine_tesseract.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

using namespace lumaread;

namespace {

struct Reading
{
    QStringList words;
    double ms = qQNaN();
};

struct Picture
{
    QString name;
    QString group;
    QString path;
    QStringList reference;
};

QStringList readWords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return wordsOf(QString::fromUtf8(file.readAll()));
}

QList<Picture> readManifest(const QString& dir)
{
    QList<Picture> pictures;
    QFile file(dir + QStringLiteral("/manifest.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return pictures;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        const QString base = dir + QLatin1Char('/') + parts.at(0);
        pictures.append({parts.at(0), parts.at(1), base + QStringLiteral(".png"),
                         readWords(base + QStringLiteral(".txt"))});
    }
    return pictures;
}

// The share of the reference's words found anywhere in read (as multisets).
double foundShare(const QStringList& reference, const QStringList& read, int* found)
{
    QMap<QString, int> available;
    for (const QString& w : read)
        ++available[w];
    int hits = 0;
    for (const QString& w : reference) {
        int& n = available[w];
        if (n > 0) {
            --n;
            ++hits;
        }
    }
    *found = hits;
    return reference.isEmpty() ? 1.0 : double(hits) / reference.size();
}

QString mistakes(const QStringList& reference, const QStringList& read)
{
    QMap<QString, int> count;
    for (const QString& w : reference)
        ++count[w];
    for (const QString& w : read)
        --count[w];
    QStringList missing, extra;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        for (int i = 0; i < it.value(); ++i)
            missing.append(it.key());
        for (int i = 0; i < -it.value(); ++i)
            extra.append(it.key());
    }
    return QStringLiteral("missing [%1] extra [%2]")
        .arg(missing.join(QLatin1Char(' ')), extra.join(QLatin1Char(' ')));
}

class Runner
{
public:
    Runner(const QString& tmp, QWidget* layer, ReportRecorder* recorder, QWidget* host)
        : tmp(tmp), layer(layer), recorder(recorder), host(host)
    {
    }

    Reading module(const QString& source)
    {
        const bench::AttachedReading attached =
            bench::attachFreshCopy(layer, host, recorder, source, tmp, &fileNumber);
        Reading reading;
        reading.words = attached.words;
        reading.ms = attached.ms;
        return reading;
    }

    // `tesseract PIC OUT` as a user runs it, with one OpenMP thread.
    Reading bare(const QString& source)
    {
        Reading reading;
        const QString base = tmp + QStringLiteral("/bare");
        const bench::ChildRun run = bench::runChild(bench::realTesseract(), {source, base},
                                                    bench::tesseractEnvironment(true));
        reading.words = readWords(base + QStringLiteral(".txt"));
        QFile::remove(base + QStringLiteral(".txt"));
        if (run.exitCode == 0)
            reading.ms = run.wallMs;
        return reading;
    }

private:
    QString tmp;
    QWidget* layer;
    ReportRecorder* recorder;
    QWidget* host;
    int fileNumber = 0;
};

// The pieces the layer hands to Tesseract for picture, as the engine plans
// and prepares them (for the warm recogniser the module folder holds):
// panel, piece rectangle in picture pixels, the size Tesseract reads.
QString piecesOf(const QString& path, const QString& saveAs)
{
    const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
    QStringList out;
    int saved = 0;
    const PicturePlan plan = planPicture(picture, OcrEngine_Tesseract::maxChildren(), kWarmPiecePixels);
    for (const Panel& panel : plan.panels) {
        out.append(QStringLiteral("panel %1,%2 %3x%4 %5 %9 text %6 px x%7, %8 covered")
                       .arg(panel.rect.x())
                       .arg(panel.rect.y())
                       .arg(panel.rect.width())
                       .arg(panel.rect.height())
                       .arg(panel.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                       .arg(panel.textHeight)
                       .arg(panel.factor)
                       .arg(panel.covered.size())
                       .arg(panel.background.name()));
        for (const Piece& piece : panel.pieces) {
            const PreparedPiece prepared = preparePiece(picture, panel, piece);
            if (!saveAs.isEmpty())
                prepared.image.save(saveAs + QStringLiteral("-piece%1.png").arg(++saved));
            out.append(QStringLiteral("  piece %1,%2 %3x%4 -> %5x%6%7")
                           .arg(piece.rect.x())
                           .arg(piece.rect.y())
                           .arg(piece.rect.width())
                           .arg(piece.rect.height())
                           .arg(prepared.image.width())
                           .arg(prepared.image.height())
                           .arg(prepared.isPicture ? QStringLiteral(" (the picture itself)") : QString()));
        }
    }
    return out.join(QStringLiteral("\n#   "));
}

struct Totals
{
    WordScore score[2];
    int found[2] = {0, 0};
    double ms[2] = {0, 0};
    int pictures = 0;
    int belowBare = 0;
};

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("realscreens"));
    const QStringList& args = session.args();
    const bool details = args.contains(QStringLiteral("--details"));
    const QString only = session.stringOption(QStringLiteral("--only"));
    const QStringList piecesFor =
        session.stringOption(QStringLiteral("--pieces")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString savePiecesDir = session.stringOption(QStringLiteral("--save-pieces"));
    const QString& tmp = session.tmp();

    QString dir = session.stringOption(QStringLiteral("--pictures"));
    if (dir.isEmpty()) {
        dir = session.stringOption(QStringLiteral("--keep"));
        if (dir.isEmpty())
            dir = tmp + QStringLiteral("/pictures");
        QProcess capture;
        capture.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        capture.setStandardOutputFile(QProcess::nullDevice());
        QStringList captureArgs = {bench::sourceDir() + QStringLiteral("/bench/realscreens/capture.py"), dir,
                                   QStringLiteral("--qtwindow"),
                                   QCoreApplication::applicationDirPath() + QStringLiteral("/realscreens_qtwindow")};
        capture.start(QStringLiteral("/usr/bin/python3"), captureArgs);
        if (!capture.waitForFinished(600000) || capture.exitStatus() != QProcess::NormalExit
            || capture.exitCode() != 0) {
            std::fprintf(stderr, "capture.py failed: the pictures could not be taken\n");
            return 2;
        }
    }
    QList<Picture> pictures = readManifest(dir);
    if (!only.isEmpty()) {
        pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                      [&](const Picture& p) { return !p.name.startsWith(only); }),
                       pictures.end());
    }
    if (pictures.isEmpty()) {
        std::fprintf(stderr, "no pictures in %s\n", qPrintable(dir));
        return 2;
    }

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080));
    Runner runner(tmp, layer, &recorder, &host);

    printNote(QStringLiteral("ordered = 1 - word edit distance / shown words, in reading order; "
                             "found = share of the shown words read anywhere; ms from attach to "
                             "the result report (module) and of the bare run"));
    printNote(QStringLiteral("%1 %2 | %3 %4 | %5 %6 | %7 %8")
                  .arg(QStringLiteral("picture"), -26)
                  .arg(QStringLiteral("words"), 5)
                  .arg(QStringLiteral("module"), 6)
                  .arg(QStringLiteral("found"), 5)
                  .arg(QStringLiteral("bare"), 6)
                  .arg(QStringLiteral("found"), 5)
                  .arg(QStringLiteral("mod_ms"), 7)
                  .arg(QStringLiteral("bare_ms"), 7));
    QMap<QString, Totals> totals;
    for (const Picture& picture : qAsConst(pictures)) {
        Reading readings[2];
        readings[0] = runner.module(picture.path);
        readings[1] = runner.bare(picture.path);
        WordScore scores[2];
        int found[2];
        double share[2];
        for (int c = 0; c < 2; ++c) {
            scores[c] = scoreWords(picture.reference, readings[c].words);
            share[c] = foundShare(picture.reference, readings[c].words, &found[c]);
        }
        const bool below = scores[0].accuracy() < scores[1].accuracy();
        for (const QString& key : {picture.group, QStringLiteral("all")}) {
            Totals& t = totals[key];
            for (int c = 0; c < 2; ++c) {
                t.score[c] += scores[c];
                t.found[c] += found[c];
                t.ms[c] += readings[c].ms;
            }
            ++t.pictures;
            t.belowBare += below ? 1 : 0;
        }
        printNote(QStringLiteral("%1 %2 | %3 %4 | %5 %6 | %7 %8%9")
                      .arg(picture.name, -26)
                      .arg(picture.reference.size(), 5)
                      .arg(scores[0].accuracy(), 6, 'f', 3)
                      .arg(share[0], 5, 'f', 3)
                      .arg(scores[1].accuracy(), 6, 'f', 3)
                      .arg(share[1], 5, 'f', 3)
                      .arg(readings[0].ms, 7, 'f', 0)
                      .arg(readings[1].ms, 7, 'f', 0)
                      .arg(below ? QStringLiteral("  BELOW BARE") : QString()));
        if (details) {
            printNote(QStringLiteral("  module: ") + mistakes(picture.reference, readings[0].words));
            printNote(QStringLiteral("  bare:   ") + mistakes(picture.reference, readings[1].words));
        }
        if (piecesFor.contains(picture.name))
            printNote(QStringLiteral("  pieces of %1:\n#   %2").arg(picture.name, piecesOf(picture.path, savePiecesDir.isEmpty() ? QString()
                                                                  : savePiecesDir + QLatin1Char('/') + picture.name)));
    }

    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        const Totals& t = it.value();
        const QString name = QStringLiteral("realscreens_%1_").arg(it.key());
        printValue(name + QStringLiteral("accuracy_module"), t.score[0].accuracy(), QStringLiteral("acc"),
                   QStringLiteral("bare=%1").arg(t.score[1].accuracy(), 0, 'f', 3));
        printValue(name + QStringLiteral("accuracy_bare"), t.score[1].accuracy(), QStringLiteral("acc"));
        printValue(name + QStringLiteral("found_module"), double(t.found[0]) / qMax(1, t.score[0].reference),
                   QStringLiteral("share"),
                   QStringLiteral("bare=%1").arg(double(t.found[1]) / qMax(1, t.score[1].reference), 0, 'f', 3));
        printValue(name + QStringLiteral("found_bare"), double(t.found[1]) / qMax(1, t.score[1].reference),
                   QStringLiteral("share"));
        printValue(name + QStringLiteral("time_module"), t.ms[0], QStringLiteral("ms"),
                   ratioText(t.ms[0] / t.ms[1], QStringLiteral("bare")));
        printValue(name + QStringLiteral("time_bare"), t.ms[1], QStringLiteral("ms"));
        printCount(name + QStringLiteral("below_bare"), t.belowBare, QStringLiteral("pic"),
                   QStringLiteral("of %1").arg(t.pictures));
    }
    return 0;
}
