// Word accuracy on photos and scans of pages: pages of known text drawn in
// several faces and sizes, and copies of them as a scanner or a camera gives
// them (tests/common/photos.*): turned by 90, 180 and 270 degrees, JPEGs
// stored turned with an EXIF orientation (3, 6, 8), tilted by 2 to 12
// degrees, unevenly lit with noise and blur, in mild perspective, faint small
// print, and one 12 MP camera-sized photo. For each case: the words of
// getFullText (through the module loaded as a host loads it, with the demo
// viewer's settings: pictures shown upright, a 50 MP limit) and of the bare
// Tesseract with the module's arguments on the same file, against the drawn
// words in reading order, and the time from attach to the result report and
// of the bare run.
//
//   bench_photos [--only PREFIX] [--reps N] [--details] [--keep DIR] [--sauvola]
//
// --sauvola also reads every file with the bare Tesseract and its Sauvola
// thresholding (-c thresholding_method=2), the alternative to evening the
// light out in the module.
#include "benchsupport.h"
#include "freshattach.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include "common/photos.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/tsvreader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPoint>
#include <QWidget>

#include <cstdio>
#include <memory>

using namespace lumaread;

namespace {

using testsupport::DrawnWord;
using testsupport::PhotoLook;
using testsupport::cameraOnADesk;
using testsupport::keystoneOnADesk;

struct PhotoCase
{
    QString name;
    QString group;
    QString path;
    QStringList reference;
    // The host shows the picture with its EXIF orientation applied (as the
    // demo viewer does); false: as the pixels are stored.
    bool upright = true;
};

struct Page
{
    QImage image;
    QList<DrawnWord> words;
};

Page page(int variant, const QString& family, int pixelSize, const QSize& size)
{
    Page p;
    p.image = testsupport::drawPhotoPage(variant, family, pixelSize, size, &p.words);
    return p;
}

QStringList textOf(const QList<DrawnWord>& words)
{
    QStringList list;
    for (const DrawnWord& w : words)
        list.append(w.text);
    return list;
}

// Every case, its picture written into folder.
QList<PhotoCase> makeCases(const QString& folder, const QString& only)
{
    const Page serif = page(1, QStringLiteral("Liberation Serif"), 26, QSize(1100, 800));
    const Page sans = page(2, QStringLiteral("Liberation Sans"), 22, QSize(1000, 760));
    const Page carlito = page(3, QStringLiteral("Carlito"), 24, QSize(1100, 800));
    const Page caladea = page(4, QStringLiteral("Caladea"), 20, QSize(900, 700));
    const Page dejavu = page(5, QStringLiteral("DejaVu Sans"), 18, QSize(1000, 720));

    QList<PhotoCase> cases;
    auto keep = [&](const QString& name) { return only.isEmpty() || name.startsWith(only); };
    auto add = [&](const QString& group, const QString& name, const Page& p, const PhotoLook& look,
                   const QString& format = QStringLiteral("png"), int orientation = 0,
                   bool upright = true) {
        if (!keep(name))
            return;
        const testsupport::Photo photo = testsupport::photographPage(p.image, p.words, look);
        PhotoCase c{name, group, folder + QLatin1Char('/') + name + QLatin1Char('.') + format,
                    textOf(p.words), upright};
        bool saved = false;
        if (orientation > 0)
            saved = testsupport::saveOrientedJpeg(photo.image, orientation, c.path, 90);
        else
            saved = photo.image.save(c.path, nullptr, format == QLatin1String("jpg") ? 90 : -1);
        if (!saved) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(c.path));
            std::exit(2);
        }
        cases.append(c);
    };

    // Scans fed the wrong way, phones held sideways.
    for (int turn : {90, 180, 270}) {
        PhotoLook look;
        look.turn = turn;
        const Page& p = turn == 90 ? serif : turn == 180 ? sans : carlito;
        add(QStringLiteral("turned"), QStringLiteral("turned_%1").arg(turn), p, look);
    }
    // Phone photos: the pixels stored turned, the EXIF orientation says how
    // to show them; the last one in a host that shows the stored pixels.
    const struct
    {
        int orientation;
        const Page* page;
        bool upright;
    } exif[] = {{3, &serif, true}, {6, &sans, true}, {8, &carlito, true}, {6, &caladea, false}};
    for (const auto& e : exif) {
        PhotoLook look;
        look.noise = 2;
        add(QStringLiteral("exif"),
            QStringLiteral("exif_%1_%2").arg(e.orientation).arg(e.upright ? "upright" : "stored"),
            *e.page, look, QStringLiteral("jpg"), e.orientation, e.upright);
    }
    // Pages laid crooked on a scanner.
    const struct
    {
        double tilt;
        const Page* page;
    } tilts[] = {{2, &serif}, {-4, &sans}, {7, &carlito}, {-9, &caladea}, {12, &dejavu}};
    for (const auto& t : tilts) {
        PhotoLook look;
        look.tilt = t.tilt;
        add(QStringLiteral("tilted"), QStringLiteral("tilted_%1").arg(t.tilt), *t.page, look);
    }
    // Photos under a lamp: light falling off, sensor noise, a little blur.
    {
        PhotoLook look;
        look.tilt = 3;
        look.lightFalloff = 0.55;
        look.noise = 6;
        look.blur = 1;
        look.surround = QColor(250, 248, 242);
        add(QStringLiteral("light"), QStringLiteral("light_falloff"), serif, look,
            QStringLiteral("jpg"));
    }
    {
        PhotoLook look;
        look.tilt = -2;
        look.lightFalloff = 0.35;
        look.lightAngle = 135;
        look.vignette = 0.45;
        look.noise = 5;
        look.blur = 1;
        look.surround = QColor(250, 248, 242);
        add(QStringLiteral("light"), QStringLiteral("light_vignette"), carlito, look,
            QStringLiteral("jpg"));
    }
    // A page photographed from a little off its axis, on a desk.
    add(QStringLiteral("keystone"), QStringLiteral("keystone_mild"), sans, keystoneOnADesk(), QStringLiteral("jpg"));
    // Faint small print on grey paper.
    {
        const Page small = page(6, QStringLiteral("Liberation Serif"), 13, QSize(1000, 700));
        PhotoLook look;
        look.contrast = 0.35;
        look.paper = QColor(226, 224, 218);
        look.surround = look.paper;
        look.noise = 3;
        add(QStringLiteral("scan"), QStringLiteral("scan_faint_13px"), small, look);
    }
    {
        const Page small = page(7, QStringLiteral("Liberation Sans"), 12, QSize(900, 640));
        PhotoLook look;
        look.contrast = 0.4;
        look.paper = QColor(232, 230, 226);
        look.surround = look.paper;
        look.noise = 2;
        look.tilt = 1.5;
        add(QStringLiteral("scan"), QStringLiteral("scan_faint_12px"), small, look);
    }
    // A 12 MP camera photo of a page on a desk.
    if (keep(QStringLiteral("camera_12mp"))) {
        const Page big = page(8, QStringLiteral("Liberation Serif"), 44, QSize(2200, 2800));
        add(QStringLiteral("camera"), QStringLiteral("camera_12mp"), big, cameraOnADesk(), QStringLiteral("jpg"));
    }
    return cases;
}

struct Reading
{
    QStringList words;
    double ms = qQNaN();
    QString status;
};

class Runner
{
public:
    Runner(const QString& tmp, QWidget* layer, ReportRecorder* recorder, QWidget* host)
        : tmp(tmp), layer(layer), recorder(recorder), host(host)
    {
    }

    // attach of a fresh copy (a picture new to the layer), to the result
    // report; then getFullText.
    Reading module(const PhotoCase& c)
    {
        layer->setProperty("autoTransform", c.upright);
        const bench::AttachedReading attached =
            bench::attachFreshCopy(layer, host, recorder, c.path, tmp, &fileNumber);
        Reading reading;
        reading.words = attached.words;
        reading.ms = attached.ms;
        reading.status = attached.report.value(QStringLiteral("reason")).toString();
        if (reading.status.isEmpty())
            reading.status = attached.report.value(QStringLiteral("status")).toString();
        return reading;
    }

    // The module's command line on the host's file, one thread; words kept
    // as the module's reader keeps them.
    Reading bare(const PhotoCase& c, bool sauvola = false)
    {
        Reading reading;
        const QString base = tmp + QStringLiteral("/bare");
        QStringList arguments = bench::tesseractArguments(c.path, base);
        if (sauvola) {
            // Before the last argument, the "tsv" configuration.
            arguments.insert(arguments.size() - 1, QStringLiteral("-c"));
            arguments.insert(arguments.size() - 1, QStringLiteral("thresholding_method=2"));
        }
        const bench::ChildRun run =
            bench::runChild(bench::realTesseract(), arguments, bench::tesseractEnvironment(true));
        QFile file(base + QStringLiteral(".tsv"));
        if (file.open(QIODevice::ReadOnly)) {
            const std::unique_ptr<OcrResultNode> tree = parseTsv(file.readAll());
            for (const OcrResultNode* w : itemsAtLevel(tree.get(), OcrLevel::Word))
                reading.words.append(w->text);
        }
        file.remove();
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

struct Column
{
    WordScore score;
    double ms = 0;    // sum of the cases' medians
    double worst = 1; // lowest case accuracy
};

QString acc(double a)
{
    return QString::number(a, 'f', 3);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("photos"));
    const QStringList& args = session.args();
    const int reps = qMax(1, session.reps(1));
    const bool details = args.contains(QStringLiteral("--details"));
    const bool sauvola = args.contains(QStringLiteral("--sauvola"));
    const QString only = session.stringOption(QStringLiteral("--only"));
    const QString keepDir = session.stringOption(QStringLiteral("--keep"));
    const QString& tmp = session.tmp();

    QWidget* layer = session.layer();
    // The demo viewer's settings.
    layer->setProperty("maxPixels", qlonglong(50000000));
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080));
    Runner runner(tmp, layer, &recorder, &host);

    const QList<PhotoCase> cases = makeCases(tmp, only);
    printNote(QStringLiteral("word accuracy = 1 - word edit distance / drawn words, in reading order; "
                             "times from attach to the result report (module) and of the bare run, "
                             "ms; median of %1 repetition(s); the module with autoTransform as the "
                             "case says and maxPixels 50000000")
                  .arg(reps));
    printNote(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                  .arg(QStringLiteral("case"), -24)
                  .arg(QStringLiteral("words"), 5)
                  .arg(QStringLiteral("bare"), 6)
                  .arg(QStringLiteral("module"), 6)
                  .arg(QStringLiteral("bare_ms"), 8)
                  .arg(QStringLiteral("module_ms"), 9)
                  .arg(QStringLiteral("report")));

    QMap<QString, Column> totals[2];
    for (const PhotoCase& c : cases) {
        if (!keepDir.isEmpty())
            QFile::copy(c.path, keepDir + QLatin1Char('/') + QFileInfo(c.path).fileName());
        Reading readings[2];
        Samples ms[2];
        for (int r = 0; r < reps; ++r) {
            const bool moduleFirst = r % 2 == 0;
            if (moduleFirst)
                readings[1] = runner.module(c);
            readings[0] = runner.bare(c);
            if (!moduleFirst)
                readings[1] = runner.module(c);
            for (int k = 0; k < 2; ++k)
                ms[k].add(readings[k].ms);
        }
        WordScore scores[2];
        for (int k = 0; k < 2; ++k) {
            scores[k] = scoreWords(c.reference, readings[k].words);
            for (const QString& key : {c.group, QStringLiteral("all")}) {
                Column& column = totals[k][key];
                column.score += scores[k];
                column.ms += ms[k].median();
                column.worst = qMin(column.worst, scores[k].accuracy());
            }
        }
        printNote(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(c.name, -24)
                      .arg(c.reference.size(), 5)
                      .arg(acc(scores[0].accuracy()), 6)
                      .arg(acc(scores[1].accuracy()), 6)
                      .arg(ms[0].median(), 8, 'f', 0)
                      .arg(ms[1].median(), 9, 'f', 0)
                      .arg(readings[1].status));
        if (sauvola) {
            const Reading s = runner.bare(c, true);
            printNote(QStringLiteral("  bare with Sauvola thresholding: %1, %2 ms")
                          .arg(acc(scoreWords(c.reference, s.words).accuracy()))
                          .arg(s.ms, 0, 'f', 0));
        }
        if (details) {
            printNote(QStringLiteral("  bare:   ") + readings[0].words.mid(0, 40).join(QLatin1Char(' ')));
            printNote(QStringLiteral("  module: ") + readings[1].words.mid(0, 40).join(QLatin1Char(' ')));
        }
        printValue(QStringLiteral("photos_case_%1_accuracy_module").arg(c.name), scores[1].accuracy(),
                   QStringLiteral("acc"), QStringLiteral("bare=%1").arg(acc(scores[0].accuracy())));
    }

    const char* columns[] = {"bare", "module"};
    for (auto it = totals[1].cbegin(); it != totals[1].cend(); ++it) {
        const QString& group = it.key();
        for (int k = 0; k < 2; ++k) {
            const Column column = totals[k].value(group);
            printValue(QStringLiteral("photos_%1_accuracy_%2").arg(group, QLatin1String(columns[k])),
                       column.score.accuracy(), QStringLiteral("acc"),
                       k == 0 ? QString()
                              : QStringLiteral("bare=%1").arg(acc(totals[0].value(group).score.accuracy())));
            printValue(QStringLiteral("photos_%1_worst_case_%2").arg(group, QLatin1String(columns[k])),
                       column.worst, QStringLiteral("acc"));
            printValue(QStringLiteral("photos_%1_time_%2").arg(group, QLatin1String(columns[k])),
                       column.ms, QStringLiteral("ms"),
                       k == 0 ? QString()
                              : ratioText(column.ms / totals[0].value(group).ms, QStringLiteral("bare")));
        }
    }
    return 0;
}
