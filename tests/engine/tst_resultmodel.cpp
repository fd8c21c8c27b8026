// The recognition result tree: node defaults, the breadth-first listing of
// a level in document order, and destruction of a whole tree.

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"

#include <QtTest>

#include <memory>

using namespace lumaread;

namespace {

// Hangs a new node of parent's level + 1 under key and returns it.
OcrResultNode* addChild(OcrResultNode* parent, int key, const QString& text = QString())
{
    auto* child = new OcrResultNode(levelBelow(parent->level));
    child->text = text;
    parent->children.insert(key, child);
    return child;
}

// The texts of the listed nodes, for readable comparisons.
QStringList texts(const QList<OcrResultNode*>& nodes)
{
    QStringList result;
    for (const OcrResultNode* node : nodes)
        result.append(node->text);
    return result;
}

// A full tree of every level: two pages; page 1 holds blocks keyed 2 and 1
// (hung in that order), page 2 one block. Every node's text names its path.
std::unique_ptr<OcrResultNode> sampleTree()
{
    auto root = std::make_unique<OcrResultNode>(OcrLevel::Root);
    root->conf = -1.0;
    OcrResultNode* page1 = addChild(root.get(), 1, QStringLiteral("p1"));
    OcrResultNode* page2 = addChild(root.get(), 2, QStringLiteral("p2"));
    for (int blockKey : {2, 1}) {
        const QString b = QStringLiteral("p1b%1").arg(blockKey);
        OcrResultNode* block = addChild(page1, blockKey, b);
        OcrResultNode* par = addChild(block, 1, b + QStringLiteral("p1"));
        OcrResultNode* line = addChild(par, 1, b + QStringLiteral("p1l1"));
        addChild(line, 1, b + QStringLiteral("w1"));
    }
    OcrResultNode* block = addChild(page2, 1, QStringLiteral("p2b1"));
    OcrResultNode* par = addChild(block, 1, QStringLiteral("p2b1p1"));
    OcrResultNode* line = addChild(par, 1, QStringLiteral("p2b1p1l1"));
    addChild(line, 1, QStringLiteral("p2b1w1"));
    return root;
}

} // namespace

class TestResultModel : public QObject
{
    Q_OBJECT

private slots:
    void newNodeHasDefaults();
    void levelsInDocumentOrder_data();
    void levelsInDocumentOrder();
    void wordsOfTwoLinesLineByLine();
    void levelsOutsideTheTreeAreEmpty_data();
    void levelsOutsideTheTreeAreEmpty();
    void noTreeListsNothing();
    void pageWithoutBlocksIsListed();
    void destroyingTheRootDestroysEveryNode();
};

void TestResultModel::newNodeHasDefaults()
{
    const OcrResultNode node(OcrLevel::Line);
    QCOMPARE(node.level, OcrLevel::Line);
    QVERIFY(node.rect.isNull());
    QCOMPARE(node.rect, QRect());
    QVERIFY(node.text.isEmpty());
    QCOMPARE(node.conf, 0.0);
    QVERIFY(node.children.isEmpty());
}

void TestResultModel::levelsInDocumentOrder_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("pages") << int(OcrLevel::Page) << QStringList{"p1", "p2"};
    // Blocks 2 and 1 of page 1 were hung in that order; keys decide.
    QTest::newRow("blocks across pages")
        << int(OcrLevel::Block) << QStringList{"p1b1", "p1b2", "p2b1"};
    QTest::newRow("paragraphs") << int(OcrLevel::Paragraph)
                                << QStringList{"p1b1p1", "p1b2p1", "p2b1p1"};
    QTest::newRow("lines") << int(OcrLevel::Line)
                           << QStringList{"p1b1p1l1", "p1b2p1l1", "p2b1p1l1"};
    QTest::newRow("words") << int(OcrLevel::Word) << QStringList{"p1b1w1", "p1b2w1", "p2b1w1"};
}

void TestResultModel::levelsInDocumentOrder()
{
    QFETCH(int, level);
    QFETCH(QStringList, expected);

    const std::unique_ptr<OcrResultNode> root = sampleTree();
    const QList<OcrResultNode*> items = itemsAtLevel(root.get(), OcrLevel(level));
    QCOMPARE(texts(items), expected);
    for (const OcrResultNode* item : items)
        QCOMPARE(int(item->level), level);
}

void TestResultModel::wordsOfTwoLinesLineByLine()
{
    // Line 2 and the higher word numbers are hung first: the listing follows
    // the numbers, never the order of insertion.
    OcrResultNode root(OcrLevel::Root);
    OcrResultNode* par = addChild(addChild(addChild(&root, 1), 1), 1);
    OcrResultNode* line2 = addChild(par, 2);
    OcrResultNode* line1 = addChild(par, 1);
    addChild(line2, 3, QStringLiteral("l2w3"));
    addChild(line2, 1, QStringLiteral("l2w1"));
    addChild(line1, 10, QStringLiteral("l1w10"));
    addChild(line1, 2, QStringLiteral("l1w2"));
    addChild(line1, 1, QStringLiteral("l1w1"));

    QCOMPARE(texts(itemsAtLevel(&root, OcrLevel::Word)),
             (QStringList{"l1w1", "l1w2", "l1w10", "l2w1", "l2w3"}));
    QCOMPARE(itemsAtLevel(&root, OcrLevel::Line), (QList<OcrResultNode*>{line1, line2}));
}

void TestResultModel::levelsOutsideTheTreeAreEmpty_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("root level") << int(OcrLevel::Root);
    QTest::newRow("below the words") << 6;
    QTest::newRow("negative") << -1;
    QTest::newRow("far below") << 1000;
}

void TestResultModel::levelsOutsideTheTreeAreEmpty()
{
    QFETCH(int, level);
    const std::unique_ptr<OcrResultNode> root = sampleTree();
    QVERIFY(itemsAtLevel(root.get(), OcrLevel(level)).isEmpty());
}

void TestResultModel::noTreeListsNothing()
{
    for (int level = -1; level <= 7; ++level)
        QVERIFY2(itemsAtLevel(static_cast<const OcrResultNode*>(nullptr), OcrLevel(level)).isEmpty(), qPrintable(QString::number(level)));
}

void TestResultModel::pageWithoutBlocksIsListed()
{
    OcrResultNode root(OcrLevel::Root);
    OcrResultNode* empty = addChild(&root, 1, QStringLiteral("empty page"));
    OcrResultNode* full = addChild(&root, 2, QStringLiteral("full page"));
    addChild(addChild(addChild(addChild(full, 1), 1), 1), 1, QStringLiteral("word"));

    QCOMPARE(itemsAtLevel(&root, OcrLevel::Page), (QList<OcrResultNode*>{empty, full}));
    QCOMPARE(itemsAtLevel(&root, OcrLevel::Block).size(), 1);
    QCOMPARE(texts(itemsAtLevel(&root, OcrLevel::Word)), QStringList{"word"});
}

void TestResultModel::destroyingTheRootDestroysEveryNode()
{
    // Every node shares one string; once the root is gone the string must be
    // ours alone again, which only happens when every node was destroyed.
    // (Under AddressSanitizer a missed node is also reported as a leak.)
    QString marker = QString::number(20240601) + QStringLiteral(" shared by all nodes");
    QVERIFY(marker.isDetached());
    int nodes = 0;
    auto* root = new OcrResultNode(OcrLevel::Root);
    root->text = marker;
    QList<OcrResultNode*> frontier{root};
    for (int level = int(OcrLevel::Page); level <= int(OcrLevel::Word); ++level) {
        QList<OcrResultNode*> next;
        for (OcrResultNode* parent : qAsConst(frontier)) {
            for (int key : {3, 1, 2}) {
                next.append(addChild(parent, key, marker));
                ++nodes;
            }
        }
        frontier = next;
    }
    QCOMPARE(nodes, 3 + 9 + 27 + 81 + 243);
    QCOMPARE(itemsAtLevel(root, OcrLevel::Word).size(), 243);
    QVERIFY(!marker.isDetached());

    delete root;
    QVERIFY(marker.isDetached());
}

QTEST_GUILESS_MAIN(TestResultModel)
#include "tst_resultmodel.moc"
