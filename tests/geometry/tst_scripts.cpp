// Text in scripts other than Latin: words of Chinese and Japanese joined
// without spaces (and Latin beside them by the gap between the boxes), and a
// right-to-left line cut where the selection's edges lie, its characters in
// the order they are read.

#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "model/ocrresultnode.h"
#include "geometry/geometrytestsupport.h"
#include "geometry/scripts.h"
#include "geometry/textextraction.h"
#include "pipeline/ocrlogic.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTransform>

#include <memory>

using namespace lumaread;

namespace {

// A line 40 pixels high whose words are 30 pixels wide and stand gaps[i]
// line heights after the word before.
const qreal kLineHeight = 40;

QList<QRectF> boxesWithGaps(int count, const QList<qreal>& gaps)
{
    QList<QRectF> boxes;
    qreal x = 10;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            x += gaps.value(i - 1, 0.25) * kLineHeight;
        boxes.append(QRectF(x, 0, 30, kLineHeight));
        x += 30;
    }
    return boxes;
}

// The line as the recognition gives it: a Line node of Word nodes.
std::unique_ptr<OcrResultNode> lineOf(const QStringList& words, const QList<QRectF>& boxes)
{
    auto line = std::make_unique<OcrResultNode>(OcrLevel::Line);
    QRect all;
    for (int i = 0; i < words.size(); ++i) {
        auto* word = new OcrResultNode(OcrLevel::Word);
        word->text = words.at(i);
        word->rect = boxes.at(i).toRect();
        word->conf = 95;
        line->children.insert(i + 1, word);
        all |= word->rect;
    }
    line->rect = all;
    return line;
}

const QString kHebrewFamily = QStringLiteral("DejaVu Sans");
// "Peace world, this is a test"
const QString kHebrew = QStringLiteral("שלום עולם זה מבחן");

} // namespace

class TestScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void joinedWords_data();
    void joinedWords();
    void rightToLeftCut_data();
    void rightToLeftCut();
    void verticalLine_data();
    void verticalLine();
    void joinedEverywhereTextLeaves();

private:
    QTemporaryDir tmp;
    QList<testsupport::DrawnLine> hebrewLines;
    std::unique_ptr<OcrLogic> hebrew;
};

void TestScripts::initTestCase()
{
    QVERIFY(tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QFont font = testsupport::testFont(kHebrewFamily, 36);
    const QImage picture =
        testsupport::drawLinesPicture({kHebrew, QStringLiteral("ספר חדש יצא היום")}, font, &hebrewLines);
    hebrew = std::make_unique<OcrLogic>(nullptr, QStringLiteral("tesseract"));
    hebrew->setConfig({{QStringLiteral("tesseract_path"), testsupport::realTesseract()}});
    QVERIFY(!hebrew->execute(QPixmap::fromImage(picture), picture.width(), picture.height(),
                             {QStringLiteral("heb")})
                 .isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return hebrew->isResultValid(); }, 60000));
    // The words are read as drawn, in reading order.
    QCOMPARE(hebrew->textInRect(QRectF(0, 0, picture.width(), picture.height()), 0),
             kHebrew + QStringLiteral("\nספר חדש יצא היום"));
}

void TestScripts::joinedWords_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<qreal>>("gaps"); // in line heights; 0.25 where not given
    QTest::addColumn<QString>("expected");

    // Tesseract's words of a Chinese line: one or two characters each.
    QTest::newRow("Chinese") << QStringList{"今天", "天", "气", "很", "好"} << QList<qreal>{}
                             << "今天天气很好";
    QTest::newRow("Chinese, wide gaps") << QStringList{"公园", "散步", "吧"} << QList<qreal>{1.0, 1.0}
                                        << "公园散步吧";
    QTest::newRow("Japanese kana and kanji")
        << QStringList{"東京", "は", "日", "本", "の", "カタ", "カナ", "ー"} << QList<qreal>{} << "東京は日本のカタカナー";
    QTest::newRow("fullwidth and CJK punctuation")
        << QStringList{"你好", "，", "世界", "！", "「", "是", "」", "。"} << QList<qreal>{} << "你好，世界！「是」。";
    // A fullwidth colon or bang read as ASCII keeps to the characters.
    QTest::newRow("ASCII punctuation between Chinese")
        << QStringList{"他", "说", ":", "“明天", "见", "!", "”价格"} << QList<qreal>{0.1, 0.8, 0.1, 0.1, 0.1, 0.6}
        << "他说:“明天见!”价格";
    QTest::newRow("numbers close to Chinese") << QStringList{"共", "3", "个", "文件"}
                                              << QList<qreal>{0.05, 0.05, 0.05} << "共3个文件";
    QTest::newRow("numbers spaced from Chinese")
        << QStringList{"价格", "是", "100", "元"} << QList<qreal>{0.05, 0.5, 0.5} << "价格是 100 元";
    QTest::newRow("Latin beside Chinese, spaced and not")
        << QStringList{"Release", "2.4", "版本", "使用", "Python", "编写"} << QList<qreal>{0.3, 0.5, 0.05, 0.0, -0.05}
        << "Release 2.4 版本使用Python编写";
    // Tesseract's box of a CJK word may reach over its neighbour's.
    QTest::newRow("overlapping boxes") << QStringList{"版本", "2.4", "已经"} << QList<qreal>{-0.5, -0.2}
                                       << "版本2.4已经";
    // Korean is written with spaces between its words.
    QTest::newRow("Korean") << QStringList{"오늘은", "날씨가", "좋습니다."} << QList<qreal>{0.05, 0.05}
                            << "오늘은 날씨가 좋습니다.";
    QTest::newRow("Korean beside Chinese") << QStringList{"漢字", "한글"} << QList<qreal>{0.05} << "漢字한글";
    // Latin text is joined by spaces, however close the words stand.
    QTest::newRow("Latin") << QStringList{"Hello,", "world!", "(see", "p.", "2)", "—", "ok"}
                           << QList<qreal>{0.0, -0.1, 0.05, 0.0, 0.1, 0.1} << "Hello, world! (see p. 2) — ok";
    QTest::newRow("Cyrillic and Greek") << QStringList{"Привет", "мир", "καλημέρα"} << QList<qreal>{0.0, 0.0}
                                        << "Привет мир καλημέρα";
    QTest::newRow("Hebrew, in reading order") << QStringList{"שלום", "עולם"} << QList<qreal>{0.0}
                                              << "שלום עולם";
    QTest::newRow("punctuation alone") << QStringList{"-", "…", ":"} << QList<qreal>{0.0, 0.0} << "- … :";
    // Cells of a row (a listing, a table) stand further apart than words.
    QTest::newRow("cells of a row") << QStringList{"drwxr-xr-x", "2", "root", "4096", "games"}
                                    << QList<qreal>{0.9, 0.5, 1.5, 3.0} << "drwxr-xr-x 2 root\t4096\tgames";
    QTest::newRow("cells of Chinese") << QStringList{"名称", "大小"} << QList<qreal>{2.0} << "名称\t大小";
    QTest::newRow("cells right to left") << QStringList{"שלום", "עולם"} << QList<qreal>{2.0} << "שלום\tעולם";
}

// The one joiner: alone, and as the text of a line (the full text, a
// selection, the accessible text and the viewer's output all come from it).
void TestScripts::joinedWords()
{
    QFETCH(QStringList, words);
    QFETCH(QList<qreal>, gaps);
    QFETCH(QString, expected);

    const QList<QRectF> boxes = boxesWithGaps(words.size(), gaps);
    QCOMPARE(joinWords(words, boxes, kLineHeight), expected);
    const std::unique_ptr<OcrResultNode> line = lineOf(words, boxes);
    QCOMPARE(textOfLines({line.get()}, QRectF(0, -10, 2000, 60), QTransform()), expected);
    // The same at another display scale.
    QCOMPARE(textOfLines({line.get()}, QRectF(0, -10, 2000, 60), QTransform::fromScale(1.5, 1.5)), expected);
}

void TestScripts::rightToLeftCut_data()
{
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("from"); // the character (in reading order) where the drag starts
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("to"); // and where it ends, both taken from their middle
    QTest::addColumn<QString>("expected");

    // שלום עולם זה מבחן: ש0 ל1 ו2 ם3 _4 ע5 ו6 ל7 ם8 _9 ז10 ה11 _12 מ13 ב14 ח15 ן16
    // As in a left-to-right line, the space after the last word taken stays
    // when later words follow (the layer trims what it hands out).
    QTest::newRow("inside one word") << 0 << 1 << 0 << 2 << "לו ";
    QTest::newRow("from inside a word to inside the next") << 0 << 1 << 0 << 7 << "לום עול ";
    QTest::newRow("from inside a word to the line's end") << 0 << 6 << 0 << 16 << "ולם זה מבחן";
    // Down and to the left: the first line from the start leftwards to its
    // end, the second from its right end to the drag's end.
    // ספר חדש יצא היום: ס0 פ1 ר2 _3 ח4 ד5 ש6 _7 י8 צ9 א10 _11 ה12 י13 ו14 ם15
    QTest::newRow("down to the next line") << 0 << 6 << 1 << 9 << "ולם זה מבחן\nספר חדש יצ ";
}

// A drag over a line that reads right to left copies the characters under
// it, in reading order.
void TestScripts::rightToLeftCut()
{
    QFETCH(int, fromLine);
    QFETCH(int, from);
    QFETCH(int, toLine);
    QFETCH(int, to);
    QFETCH(QString, expected);

    const testsupport::DrawnLine& a = hebrewLines.at(fromLine);
    const testsupport::DrawnLine& b = hebrewLines.at(toLine);
    const QRectF drag = QRectF(QPointF(a.at(from, 0.5), a.middle - 3), QPointF(b.at(to, 0.5), b.middle + 3))
                            .normalized();
    QCOMPARE(hebrew->textInRect(drag, 0), expected);
    // The same drag at twice the size.
    hebrew->setTransform(QTransform::fromScale(2, 2));
    QCOMPARE(hebrew->textInRect(geometrytest::scaled(drag, 2), 0), expected);
    hebrew->setTransform(QTransform());
}

void TestScripts::verticalLine_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("expected");
    // A column of four words 40 wide and 40 high from y = 0 (as Tesseract's
    // vertical models give them: one or two characters each).
    QTest::newRow("whole column") << QRectF(0, 0, 200, 400) << "今天天气很好";
    QTest::newRow("its middle") << QRectF(0, 50, 200, 60) << "天气";
    QTest::newRow("a thin drag down its middle") << QRectF(110, 45, 1, 70) << "天气";
    QTest::newRow("beside it") << QRectF(200, 0, 50, 400) << "";
}

// A vertical line is read top to bottom; a selection gives the words it
// covers, whole, and highlights only where it covers the column.
void TestScripts::verticalLine()
{
    QFETCH(QRectF, rect);
    QFETCH(QString, expected);
    const QStringList words{"今天", "天", "气", "很好"};
    QList<QRectF> boxes;
    for (int i = 0; i < words.size(); ++i)
        boxes.append(QRectF(100, i * 40, 40, 40));
    const std::unique_ptr<OcrResultNode> line = lineOf(words, boxes);
    QVERIFY(lineIsVertical(line.get()));
    QCOMPARE(textOfLines({line.get()}, rect, QTransform()), expected);
}

// The full text, a selection, a copy and the accessible text of a layer
// whose recognition gave Chinese words: none has a space between them.
void TestScripts::joinedEverywhereTextLeaves()
{
    const QStringList first{"今天", "天", "气", "很", "好", "。"};
    const QStringList second{"价格", "是", "100", "元"};
    QList<geometrytest::Word> line1;
    QList<geometrytest::Word> line2;
    for (int i = 0; i < first.size(); ++i)
        line1.append({first.at(i), QRect(20 + i * 34, 20, 32, 32)});
    // "100" stands 16 pixels (half the line's height) from its neighbours.
    line2 = {{second.at(0), QRect(20, 80, 64, 32)},
             {second.at(1), QRect(86, 80, 32, 32)},
             {second.at(2), QRect(134, 80, 40, 32)},
             {second.at(3), QRect(190, 80, 32, 32)}};
    const QString expected = QStringLiteral("今天天气很好。\n价格是 100 元");

    QTemporaryDir work;
    pipelinetest::FakeResult result(work.filePath(QStringLiteral("result.tsv")),
                                    geometrytest::tsvForParagraphs({{{line1}, {line2}}}, QSize(300, 140)));
    QVERIFY(result.ok());
    geometrytest::Layer l(testsupport::fakeTesseract());
    QVERIFY(l.attach(pipelinetest::patternPicture(1, QSize(300, 140)).toImage()));
    QCOMPARE(l.layer->getFullText(), expected);

    OcrTextLayerWidgetTestAccess::selectionRect(*l.layer) = QRectF(l.layer->rect());
    QCOMPARE(l.layer->getSelectedText(), expected);
    QVERIFY(QMetaObject::invokeMethod(l.layer, "_onCopy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(l.layer);
    QVERIFY(accessible && accessible->textInterface());
    QCOMPARE(accessible->text(QAccessible::Value), expected);
    QCOMPARE(accessible->textInterface()->text(0, -1), expected);
}

QTEST_MAIN(TestScripts)
#include "tst_scripts.moc"
