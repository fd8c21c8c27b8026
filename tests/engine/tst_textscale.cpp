// The text-height estimate and the scale factor rule on windows of real Qt
// widgets (offscreen, Fusion) and drawn terminals: 7 pt labels beside check
// boxes and radio buttons, a table in its grid of lines and a row of icons
// measure as the text alone does; 7 pt widget text gets the factor for small
// text and the real Tesseract reads it right after the rule and wrong
// without; text drawn without antialiasing (a bitmap terminal) gets whole
// factors.

#include "common/screenshots.h"
#include "common/testsupport.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"
#include "engine/textscale.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace lumaread;

namespace {

const QColor kWindowGrey(0xef, 0xef, 0xef);

// The words of the 7 pt delivery form, in reading order.
const QStringList kChoices = {QStringLiteral("Leave with a neighbour"), QStringLiteral("Express courier before noon"),
                              QStringLiteral("Standard post"), QStringLiteral("Collect from the depot")};

// The cells of the table, row by row.
const QStringList kCells = {QStringLiteral("Steel bolts"), QStringLiteral("Rack"),    QStringLiteral("In stock"),
                            QStringLiteral("Copper wire"), QStringLiteral("Drawer"),  QStringLiteral("Reorder"),
                            QStringLiteral("Glass panes"), QStringLiteral("Cabinet"), QStringLiteral("Fragile"),
                            QStringLiteral("Cable ties"),  QStringLiteral("Yard"),    QStringLiteral("Delivered")};

// The labels and values of the form's address fields.
const QStringList kFormFields = {QStringLiteral("Name:"),     QStringLiteral("Ada Lovelace"),
                                 QStringLiteral("Street:"),   QStringLiteral("12 Harbour Lane"),
                                 QStringLiteral("City:"),     QStringLiteral("Bristol"),
                                 QStringLiteral("Postcode:"), QStringLiteral("BS1 4QA")};

// A window of real widgets at pointSize (Fusion, window grey, DejaVu Sans
// as the set-up installs it), grabbed as the screen shows it. What it
// holds: the choices as labels alone, as check boxes or as radio buttons; a
// table in its grid; a form of group boxes, line edits, a check box and
// radio buttons.
enum class Widgets { Labels, CheckBoxes, RadioButtons, Table, Form };

QImage widgetWindow(Widgets kind, int pointSize)
{
    QWidget window;
    window.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = window.style()->standardPalette();
    palette.setColor(QPalette::Window, kWindowGrey);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(pointSize);
    window.setFont(font);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    if (kind == Widgets::Form) {
        auto* address = new QGroupBox(QStringLiteral("Shipping address"), &window);
        auto* fields = new QFormLayout(address);
        for (int i = 0; i + 1 < kFormFields.size(); i += 2)
            fields->addRow(kFormFields.at(i), new QLineEdit(kFormFields.at(i + 1), address));
        layout->addWidget(address);
        auto* options = new QGroupBox(QStringLiteral("Delivery options"), &window);
        auto* choices = new QVBoxLayout(options);
        choices->addWidget(new QCheckBox(kChoices.at(0), options));
        for (int i = 1; i < kChoices.size(); ++i)
            choices->addWidget(new QRadioButton(kChoices.at(i), options));
        layout->addWidget(options);
    } else if (kind == Widgets::Table) {
        auto* table = new QTableWidget(4, 3, &window);
        table->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Shelf"), QStringLiteral("Status")});
        table->verticalHeader()->hide();
        table->setShowGrid(true);
        for (int i = 0; i < kCells.size(); ++i)
            table->setItem(i / 3, i % 3, new QTableWidgetItem(kCells.at(i)));
        table->setMinimumSize(330, 190);
        layout->addWidget(table);
    } else {
        for (const QString& text : kChoices) {
            switch (kind) {
            case Widgets::CheckBoxes:
                layout->addWidget(new QCheckBox(text, &window));
                break;
            case Widgets::RadioButtons:
                layout->addWidget(new QRadioButton(text, &window));
                break;
            default:
                layout->addWidget(new QLabel(text, &window));
                break;
            }
        }
    }
    window.resize(window.sizeHint().expandedTo(QSize(360, 0)));
    window.ensurePolished();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A terminal of monospaced text, black on white, antialiased or not (as X's
// bitmap fonts draw).
QImage terminal(bool antialiased, int pixelSize, const QSize& size = QSize(480, 300), int lineStep = 0)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QFont font = testsupport::testFont(QStringLiteral("DejaVu Sans Mono"), pixelSize);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // A left margin of 24 px, free for marks (withMarks).
    const int step = lineStep > 0 ? lineStep : pixelSize + 2;
    const QStringList lines = testsupport::fittingLines(4, font, size.width() - 32, (size.height() - 8) / step);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(24, 4 + pixelSize + i * step, lines.at(i));
    return picture;
}

// The same picture with a column of square marks that are no text (check
// boxes, icons) size pixels high painted into its empty left margin.
QImage withMarks(const QImage& picture, int size, bool filled)
{
    QImage marked = picture.copy();
    QPainter painter(&marked);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    for (int y = 6; y + size < marked.height(); y += size * 2) {
        const QRect box(2, y, size, size);
        if (filled)
            painter.fillRect(box, QColor(0x30, 0x60, 0xa0));
        else
            painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    return marked;
}

QString textReadOf(const QImage& image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("piece.bmp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(encodePiece(image));
    file.close();
    const testsupport::ProgramRun run = testsupport::runProgram(testsupport::realTesseract(), {path, QStringLiteral("-")});
    return run.exitCode == 0 ? run.out.simplified() : QString();
}

// How many of words text holds, each as often as it is there.
int wordsFound(const QStringList& words, const QString& text)
{
    QStringList read = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int found = 0;
    for (const QString& word : words)
        found += read.removeOne(word) ? 1 : 0;
    return found;
}

QStringList wordsOf(const QStringList& texts)
{
    return texts.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestTextScale : public QObject
{
    Q_OBJECT

private slots:
    void controlsAndGridsAreNoText_data();
    void controlsAndGridsAreNoText();
    void smallWidgetTextGetsTheSmallTextFactor_data();
    void smallWidgetTextGetsTheSmallTextFactor();
    void bitmapTextGetsWholeFactors_data();
    void bitmapTextGetsWholeFactors();
    void sevenPointWidgetTextReadsAfterTheRule_data();
    void sevenPointWidgetTextReadsAfterTheRule();
};

void TestTextScale::controlsAndGridsAreNoText_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage>("textAlone");
    // Each picture against the same text without what is no text: the
    // estimate is the text's. 14 px check boxes beside 7 pt labels made the
    // lines 14 px high, and the form was not scaled.
    const QImage labels7 = widgetWindow(Widgets::Labels, 7);
    QTest::newRow("7 pt check boxes") << widgetWindow(Widgets::CheckBoxes, 7) << labels7;
    QTest::newRow("7 pt radio buttons") << widgetWindow(Widgets::RadioButtons, 7) << labels7;
    const QImage labels10 = widgetWindow(Widgets::Labels, 10);
    QTest::newRow("10 pt check boxes") << widgetWindow(Widgets::CheckBoxes, 10) << labels10;
    const QImage text = terminal(true, 9);
    QTest::newRow("a column of outlined boxes") << withMarks(text, 14, false) << text;
    QTest::newRow("a column of filled icons") << withMarks(text, 16, true) << text;
    // A grid of lines around rows of text (a table's, 20 px rows): the grid
    // is no line of text.
    const QImage rows = terminal(true, 9, QSize(480, 300), 20);
    QImage grid = rows.copy();
    {
        QPainter painter(&grid);
        painter.setPen(QColor(0xc0, 0xc0, 0xc0));
        for (int x = 16; x < grid.width(); x += 120)
            painter.drawLine(x, 0, x, grid.height() - 1);
        for (int y = 17; y < grid.height(); y += 20)
            painter.drawLine(0, y, grid.width() - 1, y);
    }
    QTest::newRow("a grid of lines between rows") << grid << rows;
}

void TestTextScale::controlsAndGridsAreNoText()
{
    QFETCH(QImage, picture);
    QFETCH(QImage, textAlone);
    const QColor background = picture.pixelColor(picture.width() - 1, picture.height() / 2);
    const int alone = estimateTextHeight(textAlone, textAlone.rect(), background);
    QVERIFY(alone > 0);
    QCOMPARE(estimateTextHeight(picture, picture.rect(), background), alone);
}

void TestTextScale::smallWidgetTextGetsTheSmallTextFactor_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<double>("factor");
    // 7 pt widget text (9 px lines at 96 DPI) is scaled 3x, whatever
    // stands beside it; 10 pt text (13 px lines) 2x, as its labels alone.
    QTest::newRow("7 pt labels") << widgetWindow(Widgets::Labels, 7) << 3.0;
    QTest::newRow("7 pt check boxes") << widgetWindow(Widgets::CheckBoxes, 7) << 3.0;
    QTest::newRow("7 pt radio buttons") << widgetWindow(Widgets::RadioButtons, 7) << 3.0;
    QTest::newRow("7 pt table") << widgetWindow(Widgets::Table, 7) << 3.0;
    QTest::newRow("7 pt form") << widgetWindow(Widgets::Form, 7) << 3.0;
    QTest::newRow("10 pt check boxes") << widgetWindow(Widgets::CheckBoxes, 10) << 2.0;
}

void TestTextScale::smallWidgetTextGetsTheSmallTextFactor()
{
    QFETCH(QImage, picture);
    QFETCH(double, factor);
    const PicturePlan plan = planPicture(picture, 1);
    QVERIFY(!plan.panels.isEmpty());
    const Panel& panel = plan.panels.first();
    QVERIFY2(panel.factor == factor,
             qPrintable(QStringLiteral("text %1 px, factor %2").arg(panel.textHeight).arg(panel.factor)));
}

void TestTextScale::bitmapTextGetsWholeFactors_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<double>("factor");
    // The same 11 px terminal (10 px lines): antialiased, they go to 28 px
    // (2.75x); without antialiasing, to the whole factor under that.
    QTest::newRow("antialiased terminal") << terminal(true, 11) << false << 2.75;
    QTest::newRow("bitmap terminal") << terminal(false, 11) << true << 2.0;
    QTest::newRow("bitmap terminal, one bit a pixel")
        << terminal(false, 11).convertToFormat(QImage::Format_Mono) << true << 2.0;
    // Where the budget leaves no whole factor over 1, the quarter steps.
    QTest::newRow("full-HD bitmap terminal") << terminal(false, 11, QSize(1920, 1080)) << true << 1.5;
}

void TestTextScale::bitmapTextGetsWholeFactors()
{
    QFETCH(QImage, picture);
    QFETCH(bool, bitmap);
    QFETCH(double, factor);
    const TextSample text = measureText(picture, picture.rect(), Qt::white);
    QCOMPARE(text.bitmap, bitmap);
    QVERIFY2(scaleFactorFor(text.height, picture.size(), text.bitmap) == factor,
             qPrintable(QStringLiteral("text %1 px, factor %2")
                            .arg(text.height)
                            .arg(scaleFactorFor(text.height, picture.size(), text.bitmap))));
    // The plan decides the same.
    const PicturePlan plan = planPicture(picture, 1);
    QCOMPARE(plan.panels.size(), 1);
    QCOMPARE(plan.panels.first().factor, factor);
}

void TestTextScale::sevenPointWidgetTextReadsAfterTheRule_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("7 pt table") << widgetWindow(Widgets::Table, 7)
                                << wordsOf(QStringList{QStringLiteral("Item Shelf Status")} + kCells);
    QTest::newRow("7 pt form's choices") << widgetWindow(Widgets::Form, 7) << wordsOf(kChoices);
}

void TestTextScale::sevenPointWidgetTextReadsAfterTheRule()
{
    // The real Tesseract on the prepared piece: scaled by the rule, every
    // word reads right; the window as it is (as when check boxes made its
    // text seem 14 px high) loses some ("Shei", "vara", "witha", "Callect").
    QFETCH(QImage, picture);
    QFETCH(QStringList, words);
    // A group box of its own colour is a panel of its own: every panel is
    // scaled by the rule and read piece by piece.
    const PicturePlan plan = planPicture(picture, 1);
    QVERIFY(!plan.panels.isEmpty());
    QString scaled;
    for (const Panel& panel : plan.panels) {
        QCOMPARE(panel.factor, 3.0);
        for (const Piece& piece : panel.pieces)
            scaled += textReadOf(preparePiece(picture, panel, piece).image) + QLatin1Char(' ');
    }
    QVERIFY2(wordsFound(words, scaled) == words.size(), qPrintable(scaled));
    const QString asItIs = textReadOf(picture);
    QVERIFY2(wordsFound(words, asItIs) < words.size(), qPrintable(asItIs));
}

QTEST_MAIN(TestTextScale)
#include "tst_textscale.moc"
