// Paragraphs as the eye sees them: runs of lines of one column with less
// than about a line's height of space between them.

#include "geometry/paragraphs.h"

#include <QtTest>

using namespace lumaread;

class TestParagraphs : public QObject
{
    Q_OBJECT

private slots:
    void visualParagraphs_data();
    void visualParagraphs();
};

void TestParagraphs::visualParagraphs_data()
{
    QTest::addColumn<QList<QRectF>>("lines"); // in document order
    QTest::addColumn<QList<QList<int>>>("expected");
    using P = QList<QList<int>>;
    // Lines 20 px high at x 100 to 500, tops as given.
    const auto at = [](double top, double left = 100, double height = 20) {
        return QRectF(left, top, 400, height);
    };
    QTest::newRow("none") << QList<QRectF>{} << P{};
    QTest::newRow("single-spaced") << QList<QRectF>{at(0), at(26), at(52)} << P{{0, 1, 2}};
    QTest::newRow("double-spaced, 0.9 apart") << QList<QRectF>{at(0), at(38), at(76)} << P{{0, 1, 2}};
    QTest::newRow("a blank line between") << QList<QRectF>{at(0), at(26), at(78)} << P{{0, 1}, {2}};
    QTest::newRow("just under 1.2 apart") << QList<QRectF>{at(0), at(43.9)} << P{{0, 1}};
    QTest::newRow("1.2 apart") << QList<QRectF>{at(0), at(44)} << P{{0}, {1}};
    // The gap is judged by the higher line: a heading and its first line.
    QTest::newRow("a heading above") << QList<QRectF>{at(0, 100, 40), at(80)} << P{{0, 1}};
    QTest::newRow("the next column") << QList<QRectF>{at(0), at(26), at(0, 600), at(26, 600)}
                                     << P{{0, 1}, {2, 3}};
    QTest::newRow("a column that starts lower")
        << QList<QRectF>{at(0), at(26), at(40, 600)} << P{{0, 1}, {2}};
    QTest::newRow("back up in the same column") << QList<QRectF>{at(50), at(0)} << P{{0}, {1}};
}

void TestParagraphs::visualParagraphs()
{
    QFETCH(QList<QRectF>, lines);
    QFETCH(QList<QList<int>>, expected);
    QCOMPARE(lumaread::visualParagraphs(lines), expected);
}

QTEST_MAIN(TestParagraphs)
#include "tst_paragraphs.moc"
