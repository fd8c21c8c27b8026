// Soak: many attaches in a row against the real Tesseract, over good,
// rejected and text-less pictures, with detach, scale changes, position
// updates and selections in between, the way a host drives the module.
//
// Checks: no crash; a rejected picture is reported at once with its reason;
// every recognition of the attached picture reports back, and no report
// comes that no started recognition can have sent; a copy is reported exactly
// when text is handed out; no lumaread* file is left in the temporary folder;
// threads, open descriptors and resident memory stay flat.
//
//   bench_soak [--minutes M] [--count N] [--seed S]
// Exits 0 when every check held, 1 otherwise.
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "soakledger.h"

#include "common/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <random>

namespace {

enum class Kind { Good, NoText, Rejected };

struct Picture
{
    QString path;
    Kind kind = Kind::Good;
    QString reason; // for a rejected picture: "notsupport" or "toolarge"
};

// The report of the pictures' image-info keys names them by size: every
// admitted picture of the pool has a size of its own.
QString sizeKey(int w, int h)
{
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

class Soak
{
public:
    Soak(QWidget* layer, const QString& dir, unsigned seed)
        : layer(layer)
        , tmp(dir)
        , recorder(layer)
        , random(seed)
    {
        host.resize(1200, 800);
        host.show();
        QObject::connect(&recorder, &ReportRecorder::reported, [this] { onReport(); });
    }

    bool buildPool();
    void run(int maxAttaches, double minutes);
    bool finish();

private:
    void attach(const Picture& picture);
    void settle();
    void select();
    void onReport();
    void fail(const QString& why);
    void sample();
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    const Picture* pictureAt(const QString& path) const;
    void addGood(const QImage& image, const QString& name, const char* format = "PNG");
    QStringList lumareadFiles() const { return testsupport::lumareadTempFiles(); }

    QWidget* layer;
    QString tmp;
    QWidget host;
    ReportRecorder recorder;
    std::mt19937 random;
    SoakLedger ledger;
    QList<Picture> good, noText, rejected;
    QMap<QString, QString> pathBySize;

    // What the checks need to know of the module's state.
    bool inAttach = false;
    QList<QVariantMap> duringAttach;
    bool inCopy = false;
    int copyReports = 0;
    QString attachedAdmitted; // path of the last admitted attach, empty after detach or rejection

    QStringList failures;
    Samples threads, fds, rss, settleMs;
    int supersededWithoutWords = 0;
    int inactiveAfterStaleJoin = 0;
    int countedStaleJoin = -1;
    int attaches = 0, rejections = 0, selections = 0, copies = 0, detaches = 0, scales = 0;
    QElapsedTimer clock;
};

void Soak::addGood(const QImage& image, const QString& name, const char* format)
{
    const QString path = tmp + QLatin1Char('/') + name;
    image.save(path, format);
    good.append(Picture{path, Kind::Good, QString()});
    pathBySize.insert(sizeKey(image.width(), image.height()), path);
}

bool Soak::buildPool()
{
    QDir().mkpath(tmp);
    // Text in sizes of their own, from a short line to half a page.
    for (int i = 0; i < 12; ++i) {
        const int w = 300 + 40 * i;
        const int h = 70 + 10 * i;
        addGood(bench::smallTextPicture(100 + i, w, h), QStringLiteral("text-%1.png").arg(i));
    }
    addGood(bench::smallTextPicture(200, 960, 540), QStringLiteral("page-a.png"));
    addGood(bench::smallTextPicture(201, 900, 500), QStringLiteral("page-b.png"));
    addGood(bench::smallTextPicture(202, 520, 96), QStringLiteral("text.jpg"), "JPEG");
    addGood(bench::smallTextPicture(203, 610, 88), QStringLiteral("text.bmp"), "BMP");

    auto addNoText = [&](const QImage& image, const QString& name) {
        const QString path = tmp + QLatin1Char('/') + name;
        image.save(path, "PNG");
        noText.append(Picture{path, Kind::NoText, QString()});
        pathBySize.insert(sizeKey(image.width(), image.height()), path);
    };
    QImage blank(310, 210, QImage::Format_RGB32);
    blank.fill(Qt::white);
    addNoText(blank, QStringLiteral("blank.png"));
    QImage grey(410, 115, QImage::Format_RGB32);
    grey.fill(QColor(200, 200, 200));
    addNoText(grey, QStringLiteral("grey.png"));

    auto addRejected = [&](const QString& name, const QByteArray& bytes, const QString& reason) {
        const QString path = tmp + QLatin1Char('/') + name;
        QFile file(path);
        if (!bytes.isNull()) {
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        rejected.append(Picture{path, Kind::Rejected, reason});
    };
    auto encoded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    // A real GIF of 1 x 1 pixel, and a PNG that carries the GIF suffix.
    addRejected(QStringLiteral("real.gif"),
                QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c"
                                    "00000000010001000002024401003b"),
                QStringLiteral("notsupport"));
    addRejected(QStringLiteral("picture.GIF"), encoded(bench::smallTextPicture(300, 350, 75), "PNG"),
                QStringLiteral("notsupport"));
    QImage large(1921, 1080, QImage::Format_RGB32);
    large.fill(Qt::white);
    addRejected(QStringLiteral("large.png"), encoded(large, "PNG"), QStringLiteral("toolarge"));
    QImage larger(2000, 1200, QImage::Format_RGB32);
    larger.fill(Qt::white);
    addRejected(QStringLiteral("larger.jpg"), encoded(larger, "JPEG"), QStringLiteral("toolarge"));
    const QByteArray png = encoded(bench::smallTextPicture(301, 400, 90), "PNG");
    addRejected(QStringLiteral("truncated.png"), png.left(png.size() / 3), QStringLiteral("notsupport"));
    addRejected(QStringLiteral("empty.png"), QByteArray(""), QStringLiteral("notsupport"));
    addRejected(QStringLiteral("words.jpg"), QByteArray("not a picture at all\n"),
                QStringLiteral("notsupport"));
    addRejected(QStringLiteral("missing.png"), QByteArray(), QStringLiteral("notsupport"));

    // The fixtures themselves must be what they claim.
    for (const Picture& p : qAsConst(rejected)) {
        if (p.reason == QLatin1String("notsupport") && !p.path.endsWith(QLatin1String("gif"), Qt::CaseInsensitive)
            && !QImage(p.path).isNull()) {
            std::fprintf(stderr, "fixture %s decodes\n", qPrintable(p.path));
            return false;
        }
    }
    return pathBySize.size() == good.size() + noText.size();
}

const Picture* Soak::pictureAt(const QString& path) const
{
    for (const QList<Picture>* list : {&good, &noText, &rejected}) {
        for (const Picture& p : *list) {
            if (p.path == path)
                return &p;
        }
    }
    return nullptr;
}

void Soak::fail(const QString& why)
{
    if (failures.size() < 20)
        std::fprintf(stderr, "soak: FAILED after %d attaches: %s\n", attaches, qPrintable(why));
    failures.append(why);
}

void Soak::onReport()
{
    const QVariantMap map = recorder.reports().last().map;
    recorder.clear();
    const QString action = map.value(QStringLiteral("action")).toString();
    if (inAttach) {
        duringAttach.append(map);
        return;
    }
    if (action == QLatin1String("copy")) {
        if (!inCopy)
            fail(QStringLiteral("a copy report outside getSelectedText"));
        ++copyReports;
        return;
    }
    if (action == QLatin1String("click"))
        return;
    if (action != QLatin1String("result")) {
        fail(QStringLiteral("a report with action \"%1\"").arg(action));
        return;
    }
    const QString status = map.value(QStringLiteral("status")).toString();
    const QString path = map.contains(QStringLiteral("width"))
                             ? pathBySize.value(sizeKey(map.value(QStringLiteral("width")).toInt(),
                                                        map.value(QStringLiteral("height")).toInt()))
                             : QString();
    QString why;
    bool superseded = false;
    if (!ledger.reported(path, status, &superseded, &why)) {
        fail(why);
        return;
    }
    const Picture* picture = pictureAt(path);
    if (picture->kind == Kind::Good && status != QLatin1String("success")) {
        // A newer attach removes the copy an older recognition may still be
        // reading; that report then says "nowords". Only the recognition of
        // the attached picture must find its words.
        if (superseded)
            ++supersededWithoutWords;
        else
            fail(QStringLiteral("%1 was reported without words").arg(path));
    }
    if (picture->kind == Kind::NoText
        && (status != QLatin1String("fail")
            || map.value(QStringLiteral("reason")).toString() != QLatin1String("nowords")))
        fail(QStringLiteral("%1 was reported with words").arg(path));
}

void Soak::attach(const Picture& picture)
{
    const bool admitted = picture.kind != Kind::Rejected;
    const bool fresh = admitted && picture.path != ledger.latestPath();
    // Starting a picture again while an earlier start of it may still
    // report would make the reports ambiguous: let that one finish first.
    if (fresh && ledger.hasOpenStart(picture.path))
        settle();
    duringAttach.clear();
    inAttach = true;
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                              Q_ARG(QString, picture.path),
                              Q_ARG(QPoint, QPoint(below(200), below(200))));
    inAttach = false;
    ++attaches;
    if (!admitted) {
        ++rejections;
        attachedAdmitted.clear();
        if (duringAttach.size() != 1) {
            fail(QStringLiteral("%1 rejected with %2 reports").arg(picture.path).arg(duringAttach.size()));
            return;
        }
        const QVariantMap& m = duringAttach.first();
        if (m.value(QStringLiteral("status")).toString() != QLatin1String("fail")
            || m.value(QStringLiteral("reason")).toString() != picture.reason
            || m.value(QStringLiteral("costtime")).toString() != QLatin1String("0"))
            fail(QStringLiteral("%1: rejection report %2 %3 %4, expected reason %5")
                     .arg(picture.path, m.value(QStringLiteral("status")).toString(),
                          m.value(QStringLiteral("reason")).toString(),
                          m.value(QStringLiteral("costtime")).toString(), picture.reason));
        return;
    }
    if (!duringAttach.isEmpty())
        fail(QStringLiteral("admitted %1 reported during attach").arg(picture.path));
    if (fresh)
        ledger.started(picture.path);
    else if (!ledger.latestReported())
        ledger.joined();
    attachedAdmitted = picture.path;
}

void Soak::settle()
{
    const qint64 t0 = bench::nowNs();
    if (!bench::waitUntil([&] { return ledger.latestReported(); }, 60000)) {
        fail(QStringLiteral("the recognition of %1 did not report within 60 s").arg(ledger.latestPath()));
        return;
    }
    QCoreApplication::processEvents();
    settleMs.add((bench::nowNs() - t0) / 1e6);
    // The layer over a picture with words, attached and recognised, is
    // active and hands out its text.
    if (!attachedAdmitted.isEmpty() && attachedAdmitted == ledger.latestPath()
        && ledger.latestStatus() == QLatin1String("success")) {
        QString text;
        QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, text));
        if (text.isEmpty()) {
            // Known: the layer joined the stale entry of an older start of
            // this picture that never reported, so the latest report does
            // not activate it. Anything else is a failure.
            if (ledger.latestJoinAmbiguous()) {
                if (countedStaleJoin != ledger.startCount()) // once per start
                    ++inactiveAfterStaleJoin;
                countedStaleJoin = ledger.startCount();
            }
            else
                fail(QStringLiteral("%1 recognised with words, but getFullText is empty").arg(attachedAdmitted));
        }
    }
    // Idle now: only the copy of the latest picture may exist.
    const QStringList files = lumareadFiles();
    if (files.size() > 1)
        fail(QStringLiteral("temporary files while idle: %1").arg(files.join(QLatin1Char(' '))));
    sample();
}

void Soak::sample()
{
    threads.add(bench::threadCount());
    fds.add(bench::openFdCount());
    rss.add(bench::vmRssKb() / 1024.0);
}

void Soak::select()
{
    if (!layer->isVisible() || layer->width() < 4 || layer->height() < 4)
        return;
    ++selections;
    auto point = [&] { return QPoint(below(layer->width()), below(layer->height())); };
    const int how = below(10);
    if (how < 6) {
        bench::drag(layer, point(), point());
    } else if (how < 9) {
        bench::doubleClick(layer, point());
    } else {
        // Three presses: a triple click selects a paragraph at the timeout.
        const QPoint p = point();
        bench::doubleClick(layer, p);
        bench::click(layer, p);
        QTest::qWait(550);
    }
    if (below(2) == 0) {
        QString text;
        const int before = copyReports;
        inCopy = true;
        QMetaObject::invokeMethod(layer, "getSelectedText", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, text));
        inCopy = false;
        ++copies;
        if ((copyReports - before) != (text.isEmpty() ? 0 : 1))
            fail(QStringLiteral("getSelectedText gave %1 characters and %2 copy reports")
                     .arg(text.size())
                     .arg(copyReports - before));
    }
}

void Soak::run(int maxAttaches, double minutes)
{
    clock.start();
    const qint64 limitMs = qint64(minutes * 60000);
    while (attaches < maxAttaches && clock.elapsed() < limitMs && failures.size() < 20) {
        const double r = uniform(0, 1);
        if (r < 0.55) {
            const double k = uniform(0, 1);
            if (k < 0.55)
                attach(good.at(below(good.size())));
            else if (k < 0.65)
                attach(noText.at(below(noText.size())));
            else if (k < 0.85)
                attach(rejected.at(below(rejected.size())));
            else if (const Picture* current = pictureAt(ledger.latestPath()))
                attach(*current); // the same unchanged picture again
            if (below(2) == 0)
                bench::waitUntil([] { return false; }, below(300));
        } else if (r < 0.62) {
            QMetaObject::invokeMethod(layer, "detach", Qt::DirectConnection);
            attachedAdmitted.clear();
            ++detaches;
        } else if (r < 0.70) {
            QMetaObject::invokeMethod(layer, "updateScaleRatio", Qt::DirectConnection,
                                      Q_ARG(double, uniform(0.25, 2.5)));
            ++scales;
        } else if (r < 0.73) {
            QMetaObject::invokeMethod(layer, "updatePos", Qt::DirectConnection,
                                      Q_ARG(QPoint, QPoint(below(300), below(300))),
                                      Q_ARG(QPoint, QPoint(below(300), below(300))));
        } else if (r < 0.88) {
            select();
        } else if (r < 0.95) {
            settle();
        } else {
            bench::waitUntil([] { return false; }, below(500));
        }
    }
    settle();
}

bool Soak::finish()
{
    const double seconds = clock.elapsed() / 1000.0;
    // Flat: the last quarter of the idle samples against the level reached
    // after warming up (the second quarter).
    bool flatThreads = true, flatFds = true, flatRss = true;
    const int n = threads.count();
    if (n >= 8) {
        auto maxOf = [](const Samples& s, int from, int to) {
            double m = -1;
            for (int i = from; i < to; ++i)
                m = qMax(m, s.all().at(i));
            return m;
        };
        flatThreads = maxOf(threads, 3 * n / 4, n) <= maxOf(threads, n / 4, n / 2) + 1;
        flatFds = maxOf(fds, 3 * n / 4, n) <= maxOf(fds, n / 4, n / 2) + 2;
        flatRss = maxOf(rss, 3 * n / 4, n) <= maxOf(rss, n / 4, n / 2) + 8;
    } else {
        printNote(QStringLiteral("only %1 idle samples: flatness not judged").arg(n));
    }
    if (!flatThreads)
        fail(QStringLiteral("the thread count grew"));
    if (!flatFds)
        fail(QStringLiteral("the number of open descriptors grew"));
    if (!flatRss)
        fail(QStringLiteral("resident memory grew"));

    // Destroying the layer ends its worker and removes its picture copy:
    // then nothing of ours may be left in the temporary folder.
    const int threadsWithLayer = bench::threadCount();
    delete layer;
    layer = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The ended worker leaves the kernel's task list a moment after it
    // reported finished.
    bench::waitUntil([&] { return bench::threadCount() < threadsWithLayer; }, 1000);
    const int threadsAfter = bench::threadCount();
    const QStringList left = lumareadFiles();
    if (!left.isEmpty())
        fail(QStringLiteral("temporary files left at the end: %1").arg(left.join(QLatin1Char(' '))));

    printValue(QStringLiteral("soak_duration"), seconds, QStringLiteral("s"));
    printValue(QStringLiteral("soak_attaches"), attaches, QStringLiteral("n"));
    printValue(QStringLiteral("soak_recognitions_started"), ledger.startCount(), QStringLiteral("n"));
    printValue(QStringLiteral("soak_recognitions_reported"), ledger.count(SoakLedger::State::Reported),
               QStringLiteral("n"));
    printValue(QStringLiteral("soak_recognitions_dropped_while_waiting"),
               ledger.count(SoakLedger::State::Dropped), QStringLiteral("n"));
    printValue(QStringLiteral("soak_superseded_text_reported_nowords"), supersededWithoutWords,
               QStringLiteral("n"));
    printValue(QStringLiteral("soak_inactive_after_stale_join"), inactiveAfterStaleJoin,
               QStringLiteral("n"));
    printValue(QStringLiteral("soak_rejections"), rejections, QStringLiteral("n"));
    printValue(QStringLiteral("soak_detaches"), detaches, QStringLiteral("n"));
    printValue(QStringLiteral("soak_scale_changes"), scales, QStringLiteral("n"));
    printValue(QStringLiteral("soak_selections"), selections, QStringLiteral("n"));
    printValue(QStringLiteral("soak_copies"), copies, QStringLiteral("n"));
    printFigure(QStringLiteral("soak_idle_threads"), threads, QStringLiteral("n"),
                QStringLiteral("before_teardown=%1 after=%2 %3")
                    .arg(threadsWithLayer)
                    .arg(threadsAfter)
                    .arg(flatThreads ? QStringLiteral("flat") : QStringLiteral("GROWS")));
    printFigure(QStringLiteral("soak_idle_open_fds"), fds, QStringLiteral("n"),
                QStringLiteral("last=%1 %2")
                    .arg(fds.isEmpty() ? 0 : fds.all().last())
                    .arg(flatFds ? QStringLiteral("flat") : QStringLiteral("GROWS")));
    printFigure(QStringLiteral("soak_idle_vmrss"), rss, QStringLiteral("MB"),
                QStringLiteral("last=%1 %2")
                    .arg(rss.isEmpty() ? 0 : rss.all().last(), 0, 'f', 1)
                    .arg(flatRss ? QStringLiteral("flat") : QStringLiteral("GROWS")));
    printFigure(QStringLiteral("soak_wait_for_latest_report"), settleMs, QStringLiteral("ms"));
    printValue(QStringLiteral("soak_vmhwm"), bench::vmHwmKb() / 1024.0, QStringLiteral("MB"));
    printNote(failures.isEmpty() ? QStringLiteral("soak PASS")
                                 : QStringLiteral("soak FAIL: %1 failed checks, first: %2")
                                       .arg(failures.size())
                                       .arg(failures.first()));
    return failures.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("soak"));
    const QStringList& args = session.args();
    const double minutes = bench::doubleOption(args, QStringLiteral("--minutes"), "SOAK_MINUTES", 10);
    const int count = bench::intOption(args, QStringLiteral("--count"), "SOAK_COUNT", 1000);
    const unsigned seed = unsigned(bench::intOption(args, QStringLiteral("--seed"), "SOAK_SEED", 1));
    const QString& tmp = session.tmp();
    // Room in the pixmap cache for the whole pool, as a viewer showing large
    // pictures would set it: whether a picture counts as the same one then
    // never depends on what else was loaded.
    QPixmapCache::setCacheLimit(128 * 1024);

    QWidget* layer = session.layer();
    printNote(QStringLiteral("soak: up to %1 attaches or %2 minutes, seed %3").arg(count).arg(minutes).arg(seed));
    bool passed = false;
    {
        Soak soak(layer, QDir(tmp).filePath(QStringLiteral("pool")), seed);
        if (!soak.buildPool()) {
            std::fprintf(stderr, "soak: could not build the pictures\n");
            return 2;
        }
        soak.run(count, minutes);
        passed = soak.finish();
    }
    QDir(QDir(tmp).filePath(QStringLiteral("pool"))).removeRecursively();
    return passed ? 0 : 1;
}
