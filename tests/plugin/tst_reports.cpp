// Usage reports: the maps of the four reports, the operations that report
// nothing, and a host that knows the layer only by name.
#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace lumaread;

using A = OcrTextLayerWidgetTestAccess;
using namespace layerfixture;

namespace {

// The data rows and copyReport() depend on this wording: the word at index 1 has to stay "count",
// and the full text expected there is these two lines joined by a newline. Change them together.
const QStringList kLines = {QStringLiteral("Reports count outcomes"),
                            QStringLiteral("of every picture")};

} // namespace

// What a host does with the reports: collects them through a slot it
// connected by name, and, given the layer, asks it for its full text from
// inside the slot, as a host reading the result at once does.
class ReportCollector : public QObject
{
    Q_OBJECT
public:
    // Without a layer the collector only records reports, and an empty string is stored as the
    // text for each of them.
    explicit ReportCollector(QObject* layer = nullptr)
        : layer(layer)
    {
    }
    QList<QPair<QString, QVariantMap>> received;
    QStringList textsInSlot;

public slots:
    void onSendInfo(const QString& category, const QVariantMap& map)
    {
        // Each report appends once to this list and once to textsInSlot, so equal indexes in the
        // two lists belong to the same report.
        received.append({category, map});
        QString text;
        // The direct connection runs getFullText inside this call, so text is filled before it is
        // stored. A queued call could not hand back a return value.
        if (layer)
            QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, text));
        textsInSlot.append(text);
    }

private:
    // Not owned. The layer has to outlive the collector or at least the last report, since the
    // slot calls into it.
    QObject* layer;
};

// Each test drives a fresh layer, either through its methods or by setting its state through the
// access class, and then compares the reports it sent with an expected map. The expected map is
// built from the action's own entries merged with the picture's properties from imageInfo(), and
// reportMismatch() returns an empty string when the two agree. Tests that need a recognised
// picture call attachActive() first, which leaves the report count at zero. The slots ending in
// _data supply the rows for the test of the same name.
class TestReports : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rejection_data();
    void rejection();
    void resultReportOfTheSlot_data();
    void resultReportOfTheSlot();
    void resultReportsOfRecognitions_data();
    void resultReportsOfRecognitions();
    void textModeReports();
    void copyReport_data();
    void copyReport();
    void operationsThatReportNothing_data();
    void operationsThatReportNothing();
    void hostByNameWithTheRealTesseract();

private:
    // Attaches a drawn picture of kLines and waits until the fake's result
    // (its words) has made the layer active.
    void attachActive();
    // The picture entries that click and copy reports carry. Meaningful only after attachActive(),
    // which sets both the path and the size; init() leaves the path empty.
    QVariantMap info() const { return imageInfo(picture, pictureSize.width(), pictureSize.height()); }

    // The drawn words with their boxes, in reading order. The copy tests use the boxes directly as
    // selection rectangles on the layer.
    QList<testsupport::DrawnWord> words;
    QString picture;
    QSize pictureSize;
};

// Qt Test calls this before each data row as well as before each plain test, so no row sees the
// layer, words or reports of the one before.
void TestReports::init()
{
    QVERIFY(setUpLayer(QSize(1200, 800)));
    words.clear();
    picture.clear();
}

// Runs after each row, also after a failed one. The check turns a problem during teardown into a
// failure of that row.
void TestReports::cleanup()
{
    QVERIFY(tearDownLayer());
}

// Draws and attaches the page, then checks that the layer holds a result, which the copy and text
// mode tests need before they can do anything.
void TestReports::attachActive()
{
    const QImage image = attachPreparedPage(kLines, &words, &picture);
    QVERIFY(!image.isNull());
    pictureSize = image.size();
    QVERIFY(A::resultReady(*layer));
    // The recognition has sent its own "result" report by now. Dropping it lets the tests count
    // from zero, so that the first report they see belongs to their own operation.
    reports->clear();
}

// The content column chooses the file: "gif" writes a tiny GIF, an empty string writes no file,
// and other text saves a drawn picture. A width of -1 means that the report must carry no depth,
// width or height.
void TestReports::rejection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The text "2000x1200" is only a label. The size saved is fixed in rejection(), so a new size
    // has to be changed there and in the last two columns.
    QTest::newRow("too large") << "photo.png" << "2000x1200" << "toolarge" << "png" << 2000 << 1200;
    // The expected type is lower case although the suffix is not. The picture loads, so its 1 x 1
    // size is reported even though the format is refused.
    QTest::newRow("gif that loads") << "scan.GIF" << "gif" << "notsupport" << "gif" << 1 << 1;
    // With no file to look at, the type can only come from the name.
    QTest::newRow("missing file") << "scan.png" << "" << "notsupport" << "png" << -1 << -1;
}

void TestReports::rejection()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, reason);
    QFETCH(QString, type);
    QFETCH(int, width);
    QFETCH(int, height);
    const QString file = path(name);
    if (content == QLatin1String("gif"))
        QVERIFY(writeFile(file, tinyGif()));
    else if (!content.isEmpty())
        QVERIFY(!savePicture(file, QSize(2000, 1200)).isEmpty());

    layer->attach(host.get(), file, QPoint(0, 0));
    // Checked without waiting: a rejection is reported before attach() returns, unlike a
    // recognition's result.
    QCOMPARE(reports->count(), 1);
    QVariantMap expected{{QStringLiteral("action"), QStringLiteral("result")},
                         {QStringLiteral("status"), QStringLiteral("fail")},
                         {QStringLiteral("reason"), reason},
                         {QStringLiteral("costtime"), QStringLiteral("0")},
                         {QStringLiteral("type"), type},
                         {QStringLiteral("size"), qint64(QFileInfo(file).size())}};
    if (width >= 0) {
        // Depth is taken from the file loaded as a QPixmap, because a pixmap's depth follows the
        // platform and need not equal that of the file.
        expected.insert(QStringLiteral("depth"), QPixmap(file).depth());
        expected.insert(QStringLiteral("width"), width);
        expected.insert(QStringLiteral("height"), height);
    } else {
        // Confirms the row's premise: QFileInfo gives 0 as the size of a file that does not exist,
        // and that 0 is expected in the report.
        QCOMPARE(expected.value(QStringLiteral("size")).toLongLong(), 0);
    }
    const QString mismatch = reportMismatch(reports->first(), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// The recorded column sets up pendingRequests, and withInfo says whether the picture's entries are
// expected. Only a recorded, non-empty path brings them, while the status follows noWords alone.
void TestReports::resultReportOfTheSlot_data()
{
    QTest::addColumn<QString>("recorded"); // what pendingRequests holds for the key
    QTest::addColumn<int>("costMs");
    QTest::addColumn<bool>("noWords");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("withInfo");
    QTest::newRow("words, 1234 ms") << "picture" << 1234 << false << "success" << true;
    QTest::newRow("no words") << "picture" << 0 << true << "fail" << true;
    QTest::newRow("key not recorded") << "none" << 56 << false << "success" << false;
    QTest::newRow("recorded with an empty path") << "empty" << 7 << true << "fail" << false;
    // A recorded path is enough for the picture's entries. As the file cannot be read, imageInfo()
    // is given -1 for width and height.
    QTest::newRow("file gone since") << "gone" << 1 << false << "success" << true;
}

// Calls the slot directly with a made-up key, so the key, the cost and the outcome are exact and
// no recognition has to run.
void TestReports::resultReportOfTheSlot()
{
    QFETCH(QString, recorded);
    QFETCH(int, costMs);
    QFETCH(bool, noWords);
    QFETCH(QString, status);
    QFETCH(bool, withInfo);
    const QString key = path(QStringLiteral("lumaread.key"));
    const QString file = path(recorded == QLatin1String("gone") ? QStringLiteral("gone.png")
                                                                : QStringLiteral("a.png"));
    if (recorded == QLatin1String("picture"))
        QVERIFY(!savePicture(file, QSize(300, 200)).isEmpty());
    // The slot finds the picture's path under the key. For "none" nothing is inserted, so the key
    // stays unknown to the layer.
    if (recorded == QLatin1String("picture") || recorded == QLatin1String("gone"))
        A::pendingRequests(*layer).insert(key, file);
    else if (recorded == QLatin1String("empty"))
        A::pendingRequests(*layer).insert(key, QString());

    // Layer and test share a thread, so the call by name runs at once and the report can be
    // counted on the next line.
    QVERIFY(QMetaObject::invokeMethod(layer, "_onExecuteFinished", Q_ARG(QString, key),
                                      Q_ARG(int, costMs), Q_ARG(bool, noWords)));
    QCOMPARE(reports->count(), 1);
    // The cost is reported as text: 1234 ms becomes "1234". A reason is expected only when there
    // were no words.
    QVariantMap expected{{QStringLiteral("action"), QStringLiteral("result")},
                         {QStringLiteral("status"), status},
                         {QStringLiteral("costtime"), QString::number(costMs)}};
    if (noWords)
        expected.insert(QStringLiteral("reason"), QStringLiteral("nowords"));
    if (withInfo)
        expected = merged(expected, recorded == QLatin1String("gone") ? imageInfo(file, -1, -1)
                                                                      : imageInfo(file, 300, 200));
    const QString mismatch = reportMismatch(reports->first(), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // A key that is not the layer's request activates nothing.
    QVERIFY(!A::resultReady(*layer));
}

void TestReports::resultReportsOfRecognitions_data()
{
    QTest::addColumn<bool>("withWords");
    QTest::newRow("success") << true;
    QTest::newRow("nowords") << false;
}

// Follows a whole recognition from attach() to the report. With words, the fake program gets a TSV
// file describing the drawn words; without one, the same picture has to end as "nowords".
void TestReports::resultReportsOfRecognitions()
{
    QFETCH(bool, withWords);
    const QImage image = testsupport::drawTextPicture(
        kLines, testsupport::testFont(QStringLiteral("Liberation Sans"), 32), &words);
    const QString file = path(QStringLiteral("page.png"));
    QVERIFY(image.save(file));
    if (withWords) {
        const QString tsv = path(QStringLiteral("page.tsv"));
        QVERIFY(writeFile(tsv, testsupport::tsvForWords(words, image.size())));
        // Set before attach(), because a child process gets the environment as it is when the
        // process starts.
        qputenv("FAKE_TESSERACT_TSV", tsv.toLocal8Bit());
    }
    layer->attach(host.get(), file, QPoint(0, 0));
    // Nothing may be reported yet: the result arrives through the event loop, which runs again
    // only in the wait below.
    QCOMPARE(reports->count(), 0);
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    // The time of a real run varies, so "*" accepts whatever value the report has for costtime.
    QVariantMap expected{{QStringLiteral("action"), QStringLiteral("result")},
                         {QStringLiteral("status"), withWords ? QStringLiteral("success") : QStringLiteral("fail")},
                         {QStringLiteral("costtime"), QStringLiteral("*")}};
    if (!withWords)
        expected.insert(QStringLiteral("reason"), QStringLiteral("nowords"));
    const QString mismatch =
        reportMismatch(reports->first(), merged(expected, imageInfo(file, image.width(), image.height())));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // A recognition without words is reported but leaves the layer without a usable result.
    QCOMPARE(A::resultReady(*layer), withWords);
}

void TestReports::textModeReports()
{
    attachActive();
    // The OCR button's click arrives as _onTextMode; call it as the queued
    // connection does.
    QVERIFY(QMetaObject::invokeMethod(layer, "_onTextMode"));
    // The second click undoes the first, so the reports have to read textmode_on and then
    // textmode_off, in that order, and the mode ends switched off.
    QVERIFY(QMetaObject::invokeMethod(layer, "_onTextMode"));
    QCOMPARE(reports->count(), 2);
    QString mismatch = reportMismatch(reports->at(0), merged({{QStringLiteral("action"), QStringLiteral("click")},
                                                              {QStringLiteral("item"), QStringLiteral("textmode_on")}},
                                                             info()));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    mismatch = reportMismatch(reports->at(1), merged({{QStringLiteral("action"), QStringLiteral("click")},
                                                      {QStringLiteral("item"), QStringLiteral("textmode_off")}},
                                                     info()));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(!A::textModeOn(*layer));
}

// The selection column picks the rectangle and selectType the recorded kind of click. Together
// they decide the reported select_type, and the copied text depends on the rectangle.
void TestReports::copyReport_data()
{
    QTest::addColumn<QString>("selection"); // "all", "word" or "lines"
    QTest::addColumn<int>("selectType");
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<QString>("expectedType");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("selectall") << "all" << 0 << false << "selectall"
                               << QStringLiteral("Reports count outcomes\nof every picture");
    // A rectangle over the whole layer wins over the click type: 2 gives "selectall" here but
    // "doubleclick" in the next row, where only one word is selected.
    QTest::newRow("selectall before the select type") << "all" << 2 << false << "selectall"
                                                      << QStringLiteral("Reports count outcomes\nof every picture");
    // A word inside its line, without the space that follows it there.
    QTest::newRow("doubleclick") << "word" << 2 << false << "doubleclick" << QStringLiteral("count");
    QTest::newRow("tripleclick") << "lines" << 3 << false << "tripleclick"
                                 << QStringLiteral("Reports count outcomes\nof every picture");
    QTest::newRow("normal") << "word" << 4 << false << "normal" << QStringLiteral("count");
    QTest::newRow("other, pressed not released") << "word" << 0 << false << "other" << QStringLiteral("count");
    // A value outside the known types is reported as "other", the same as 0 with a partial
    // selection.
    QTest::newRow("other, unknown type") << "word" << 7 << false << "other" << QStringLiteral("count");
    QTest::newRow("in text mode") << "word" << 4 << true << "normal" << QStringLiteral("count");
}

// Sets the selection, click type and text mode directly rather than with mouse events, so
// combinations such as an unknown type can be tested too.
void TestReports::copyReport()
{
    QFETCH(QString, selection);
    QFETCH(int, selectType);
    QFETCH(bool, textMode);
    QFETCH(QString, expectedType);
    QFETCH(QString, expectedText);
    attachActive();

    QRectF rect;
    if (selection == QLatin1String("all")) {
        rect = QRectF(layer->rect());
    } else if (selection == QLatin1String("word")) {
        rect = QRectF(words.at(1).box); // "count"
    } else {
        QRect lines;
        // Uniting the boxes, starting from a null rectangle, covers all the words but not the
        // whole layer. The type is therefore taken from selectType 3 and not reported as
        // "selectall".
        for (const testsupport::DrawnWord& w : qAsConst(words))
            lines |= w.box;
        rect = QRectF(lines);
    }
    A::selectionRect(*layer) = rect;
    A::selectType(*layer) = selectType;
    A::textModeOn(*layer) = textMode;

    QString text;
    // Reading the selected text is itself the copy that gets reported, so one call has to give
    // exactly one report.
    QVERIFY(QMetaObject::invokeMethod(layer, "getSelectedText", Q_RETURN_ARG(QString, text)));
    QCOMPARE(text, expectedText);
    QCOMPARE(reports->count(), 1);
    const QString mismatch = reportMismatch(
        reports->first(), merged({{QStringLiteral("action"), QStringLiteral("copy")},
                                  {QStringLiteral("select_type"), expectedType},
                                  {QStringLiteral("textmode"), textMode ? QStringLiteral("true")
                                                                        : QStringLiteral("false")}},
                                 info()));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// These names are also the keys of the operations map in the test below, so a new operation needs
// the same string in both places.
void TestReports::operationsThatReportNothing_data()
{
    QTest::addColumn<QString>("operation");
    for (const char* op : {"attach new picture", "attach same picture", "detach", "getFullText",
                           "getSelectedText, empty selection", "getSelectedText, no result",
                           "_onCopyAll", "updateScaleRatio", "updatePos", "updatePixmap", "setPixmapShow",
                           "setDbgPanelShow"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void TestReports::operationsThatReportNothing()
{
    QFETCH(QString, operation);
    attachActive();
    QObject* object = layer.data();
    QWidget* hostWidget = host.get();
    const QString other = path(QStringLiteral("other.png"));
    QVERIFY(!savePicture(other, QSize(300, 200)).isEmpty());

    // The lambdas capture locals by reference, which is fine because they run only within this
    // function. Only the row's own operation is called; each returns whether it did what it
    // should, so a call that failed cannot pass as one that reported nothing.
    const QMap<QString, std::function<bool()>> operations = {
        {QStringLiteral("attach new picture"),
         [&] {
             return QMetaObject::invokeMethod(object, "attach", Q_ARG(QWidget*, hostWidget),
                                              Q_ARG(QString, other), Q_ARG(QPoint, QPoint()));
         }},
        {QStringLiteral("attach same picture"),
         [&] {
             return QMetaObject::invokeMethod(object, "attach", Q_ARG(QWidget*, hostWidget),
                                              Q_ARG(QString, picture), Q_ARG(QPoint, QPoint()));
         }},
        {QStringLiteral("detach"), [&] { return QMetaObject::invokeMethod(object, "detach"); }},
        {QStringLiteral("getFullText"),
         [&] {
             QString text;
             return QMetaObject::invokeMethod(object, "getFullText", Q_RETURN_ARG(QString, text))
                    && !text.isEmpty();
         }},
        {QStringLiteral("getSelectedText, empty selection"),
         [&] {
             // A rectangle of zero size placed on a word: the layer has a result, but nothing is
             // selected, so the text is empty and no copy is reported.
             A::selectionRect(*layer) = QRectF(words.first().box.topLeft(), QSizeF(0, 0));
             QString text;
             return QMetaObject::invokeMethod(object, "getSelectedText", Q_RETURN_ARG(QString, text))
                    && text.isEmpty();
         }},
        {QStringLiteral("getSelectedText, no result"),
         [&] {
             // Detaching first removes the result. The selection set afterwards covers a real
             // word, so the empty text is due to the missing result and not to the rectangle.
             layer->detach();
             A::selectionRect(*layer) = QRectF(words.first().box);
             QString text;
             return QMetaObject::invokeMethod(object, "getSelectedText", Q_RETURN_ARG(QString, text))
                    && text.isEmpty();
         }},
        {QStringLiteral("_onCopyAll"), [&] { return QMetaObject::invokeMethod(object, "_onCopyAll"); }},
        {QStringLiteral("updateScaleRatio"),
         [&] { return QMetaObject::invokeMethod(object, "updateScaleRatio", Q_ARG(double, 2.0)); }},
        {QStringLiteral("updatePos"),
         [&] {
             return QMetaObject::invokeMethod(object, "updatePos", Q_ARG(QPoint, QPoint(3, 4)),
                                              Q_ARG(QPoint, QPoint(20, 30)));
         }},
        {QStringLiteral("updatePixmap"),
         [&] { return QMetaObject::invokeMethod(object, "updatePixmap", Q_ARG(QPixmap, QPixmap(other))); }},
        {QStringLiteral("setPixmapShow"),
         [&] { return QMetaObject::invokeMethod(object, "setPixmapShow", Q_ARG(bool, true)); }},
        {QStringLiteral("setDbgPanelShow"),
         [&] { return QMetaObject::invokeMethod(object, "setDbgPanelShow", Q_ARG(bool, true)); }},
    };
    // Checked first, because value() returns an empty function for an unknown key, and calling
    // that throws.
    QVERIFY(operations.contains(operation));
    QVERIFY(operations.value(operation)());
    QCOMPARE(reports->count(), 0);
    // A new picture's recognition reports later, as its own result.
    if (operation == QLatin1String("attach new picture"))
        return;
    // Runs the event loop for a moment, so that a report sent late or through a queued call is
    // caught as well.
    QTest::qWait(200);
    QCOMPARE(reports->count(), 0);
}

// Acts as a host that has only a QObject pointer: it connects, attaches and reads the text by
// name, with real recognition behind it. A renamed or changed signature shows up here at run time,
// not when compiling.
void TestReports::hostByNameWithTheRealTesseract()
{
    useProgram(testsupport::realTesseract());
    const QStringList lines = {QStringLiteral("Hosts know the layer"), QStringLiteral("only by name")};
    const QImage image =
        testsupport::drawTextPicture(lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 36));
    // The space in the name is part of the test: the path has to reach the program in one piece
    // for the recognition to succeed.
    const QString file = path(QStringLiteral("shown picture.png"));
    QVERIFY(image.save(file));

    QObject* object = layer.data();
    ReportCollector collector(object);
    // A connection by name is resolved at run time, and a signature that does not match only gives
    // an invalid connection, hence the check.
    QVERIFY(connect(object, SIGNAL(sendInfo(QString, QVariantMap)), &collector,
                    SLOT(onSendInfo(QString, QVariantMap))));
    QVERIFY(QMetaObject::invokeMethod(object, "attach", Q_ARG(QWidget*, host.get()), Q_ARG(QString, file),
                                      Q_ARG(QPoint, QPoint(16, 8))));
    QVERIFY(collector.received.isEmpty());
    // Real recognition takes its time. The macro keeps the event loop running and stops waiting as
    // soon as the first report is in.
    QTRY_VERIFY_WITH_TIMEOUT(!collector.received.isEmpty(), 60000);
    QCOMPARE(collector.received.size(), 1);

    const QString category = collector.received.first().first;
    const QVariantMap map = collector.received.first().second;
    const QString mismatch = reportMismatch(
        {category, map}, merged({{QStringLiteral("action"), QStringLiteral("result")},
                                 {QStringLiteral("status"), QStringLiteral("success")},
                                 {QStringLiteral("costtime"), QStringLiteral("*")}},
                                imageInfo(file, image.width(), image.height())));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The comparison above accepts any cost, so it is checked here: toInt() gives 0 for text that
    // is not a number, which would fail as well.
    QVERIFY(map.value(QStringLiteral("costtime")).toString().toInt() > 0);
    QCOMPARE(object->property("raw_size").toSize(), image.size());

    QString text;
    QVERIFY(QMetaObject::invokeMethod(object, "getFullText", Q_RETURN_ARG(QString, text)));
    QCOMPARE(text, lines.join(QLatin1Char('\n')));
    // Still one report: neither this read of the full text nor the one made inside the slot added
    // another.
    QCOMPARE(collector.received.size(), 1);
    // The "success" report comes once the layer has the text: a directly
    // connected slot reads it.
    QCOMPARE(collector.textsInSlot, QStringList{text});
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
