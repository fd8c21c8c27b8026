#include "engine/tsvreader.h"

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"

#include <QList>
#include <QMap>

#include <cmath>
#include <limits>

namespace lumaread {

namespace {

// Tesseract writes twelve columns; shorter lines are truncated or blank.
constexpr int kColumnCount = 12;
// Every word Tesseract read is kept, however unsure it was: its line's box
// covers it, so dropping it made a highlighted word go missing from the
// copy. On real terminal and README screenshots (Xvfb, 1300 words) the
// words under 30 were 98: 11 read exactly, 57 with a quote or a letter
// wrong (`scripts/run.sh` read as 'scripts/run.sh), 30 not text; on the
// drawn screenshots keeping them lowers no case and lifts the dark terminal
// from 0.978 to 1.000. A negative confidence is Tesseract's "no word".
constexpr double kMinWordConf = 0.0;

// -1 for a name the header lacks.
int fieldIndex(const QMap<QString, int>& columns, const QString& name)
{
    return columns.value(name, -1);
}

QByteArray withoutCarriageReturn(const QByteArray& line)
{
    return line.endsWith('\r') ? line.left(line.size() - 1) : line;
}

qint64 clamped(qint64 v, qint64 low, qint64 high)
{
    return qBound(low, v, high);
}

// The box of a row, cut to [0, width] x [0, height] of the bounds. Worked
// out in 64 bits on values first held to +-2^40, so that no sum can wrap
// round whatever the file says.
QRect clampedBox(const QByteArray& left, const QByteArray& top, const QByteArray& width,
                 const QByteArray& height, const QSize& bounds)
{
    constexpr qint64 kLimit = qint64(1) << 40;
    const qint64 maxX = bounds.isValid() ? bounds.width() : kMaxCoordinate;
    const qint64 maxY = bounds.isValid() ? bounds.height() : kMaxCoordinate;
    const qint64 l = clamped(left.trimmed().toLongLong(), -kLimit, kLimit);
    const qint64 t = clamped(top.trimmed().toLongLong(), -kLimit, kLimit);
    const qint64 w = clamped(width.trimmed().toLongLong(), 0, kLimit);
    const qint64 h = clamped(height.trimmed().toLongLong(), 0, kLimit);
    const qint64 x0 = clamped(l, 0, maxX);
    const qint64 y0 = clamped(t, 0, maxY);
    const qint64 x1 = clamped(l + w, 0, maxX);
    const qint64 y1 = clamped(t + h, 0, maxY);
    return QRect(int(x0), int(y0), int(qMax<qint64>(0, x1 - x0)), int(qMax<qint64>(0, y1 - y0)));
}

} // namespace

int numberAtLevel(const OcrTsvRow& row, OcrLevel level)
{
    switch (level) {
    case OcrLevel::Page:
        return row.pageNum;
    case OcrLevel::Block:
        return row.blockNum;
    case OcrLevel::Paragraph:
        return row.parNum;
    case OcrLevel::Line:
        return row.lineNum;
    case OcrLevel::Word:
        return row.wordNum;
    default:
        return -1;
    }
}

namespace {

// Hangs row into the tree; true when it kept a word.
bool insertRowCounted(const OcrTsvRow& row, OcrResultNode* node)
{
    // The row's level is the TSV's number, whatever it holds.
    if (int(node->level) >= row.level)
        return false;
    // Deeper levels than words have no column to key them by.
    if (row.level > int(OcrLevel::Word))
        return false;
    const OcrLevel level = OcrLevel(row.level);
    while (level > levelBelow(node->level)) {
        const int key = numberAtLevel(row, levelBelow(node->level));
        OcrResultNode*& child = node->children[key];
        if (!child)
            child = new OcrResultNode(levelBelow(node->level));
        node = child;
    }
    if (level == OcrLevel::Word
        && (row.text.trimmed().isEmpty() || !std::isfinite(row.conf) || row.conf < kMinWordConf
            || row.rect.isEmpty()))
        return false;
    OcrResultNode*& item = node->children[numberAtLevel(row, level)];
    if (!item)
        item = new OcrResultNode(level);
    item->text = row.text;
    item->rect = row.rect;
    item->conf = row.conf;
    return level == OcrLevel::Word;
}

// How many rows are read between looks at the clock.
constexpr int kRowsPerClockCheck = 1024;

} // namespace

void insertRow(const OcrTsvRow& row, OcrResultNode* node)
{
    insertRowCounted(row, node);
}

std::unique_ptr<OcrResultNode> parseTsv(const QByteArray& bytes, const QSize& bounds, TsvBudget* budget)
{
    if (budget) {
        // Counted before anything is split: a result of too many rows costs
        // one pass over its bytes.
        const qint64 rows = qMax<qint64>(0, bytes.count('\n') - (bytes.endsWith('\n') ? 1 : 0));
        if (rows > budget->rowsLeft) {
            budget->exceeded = TsvBudget::Rows;
            return nullptr;
        }
        budget->rowsLeft -= rows;
    }
    const QList<QByteArray> lines = bytes.split('\n');

    QMap<QString, int> columns;
    const QList<QByteArray> header = withoutCarriageReturn(lines.first()).split('\t');
    for (int i = 0; i < header.size(); ++i)
        columns.insert(QString::fromUtf8(header.at(i)), i);

    const int left = fieldIndex(columns, QStringLiteral("left"));
    const int top = fieldIndex(columns, QStringLiteral("top"));
    const int width = fieldIndex(columns, QStringLiteral("width"));
    const int height = fieldIndex(columns, QStringLiteral("height"));
    const int text = fieldIndex(columns, QStringLiteral("text"));
    const int level = fieldIndex(columns, QStringLiteral("level"));
    const int pageNum = fieldIndex(columns, QStringLiteral("page_num"));
    const int blockNum = fieldIndex(columns, QStringLiteral("block_num"));
    const int parNum = fieldIndex(columns, QStringLiteral("par_num"));
    const int lineNum = fieldIndex(columns, QStringLiteral("line_num"));
    const int wordNum = fieldIndex(columns, QStringLiteral("word_num"));
    const int conf = fieldIndex(columns, QStringLiteral("conf"));
    int lastNeeded = 0;
    for (int index : {left, top, width, height, text, level, pageNum, blockNum, parNum, lineNum,
                      wordNum, conf}) {
        // A header without one of the columns is not a result we can read:
        // guessing another column would make up text.
        if (index < 0)
            return nullptr;
        lastNeeded = qMax(lastNeeded, index);
    }

    auto root = std::make_unique<OcrResultNode>(OcrLevel::Root);
    root->conf = -1.0;
    for (int i = 1; i < lines.size(); ++i) {
        if (budget && i % kRowsPerClockCheck == 0 && budget->deadline.hasExpired()) {
            budget->exceeded = TsvBudget::Time;
            return nullptr;
        }
        const QList<QByteArray> fields = withoutCarriageReturn(lines.at(i)).split('\t');
        if (fields.size() < kColumnCount)
            continue;
        // A header naming more columns than this line holds: never read
        // past the line's last field.
        if (lastNeeded >= fields.size())
            continue;
        OcrTsvRow row;
        row.rect = clampedBox(fields.at(left), fields.at(top), fields.at(width), fields.at(height), bounds);
        const QByteArray& textField = fields.at(text);
        const int nul = textField.indexOf('\0');
        row.text = QString::fromUtf8(nul < 0 ? textField : textField.left(nul));
        row.level = fields.at(level).toInt();
        row.pageNum = fields.at(pageNum).toInt();
        row.blockNum = fields.at(blockNum).toInt();
        row.parNum = fields.at(parNum).toInt();
        row.lineNum = fields.at(lineNum).toInt();
        row.wordNum = fields.at(wordNum).toInt();
        // A confidence that is no number is none: such a word is dropped,
        // as a negative one is.
        bool confRead = false;
        row.conf = fields.at(conf).trimmed().toDouble(&confRead);
        if (!confRead)
            row.conf = std::numeric_limits<double>::quiet_NaN();
        if (insertRowCounted(row, root.get()) && budget && --budget->wordsLeft < 0) {
            budget->exceeded = TsvBudget::Words;
            return nullptr;
        }
    }
    return root;
}

namespace {

template<typename Keep>
void removeChildrenIf(OcrResultNode* node, Keep keep)
{
    for (auto it = node->children.begin(); it != node->children.end();) {
        if (keep(it.value())) {
            ++it;
        } else {
            delete it.value();
            it = node->children.erase(it);
        }
    }
}

bool hasChildren(const OcrResultNode* node)
{
    return !node->children.isEmpty();
}

} // namespace

void pruneEmpty(OcrResultNode* root)
{
    if (!root)
        return;
    for (OcrResultNode* page : qAsConst(root->children)) {
        for (OcrResultNode* block : qAsConst(page->children)) {
            for (OcrResultNode* paragraph : qAsConst(block->children))
                removeChildrenIf(paragraph, hasChildren);
            removeChildrenIf(block, hasChildren);
        }
        removeChildrenIf(page, hasChildren);
    }
}

void completeBoxes(OcrResultNode* node)
{
    if (!node || node->level >= OcrLevel::Word)
        return;
    QRect united;
    for (OcrResultNode* child : qAsConst(node->children)) {
        completeBoxes(child);
        united |= child->rect;
    }
    if (node->level > OcrLevel::Root)
        node->rect = node->rect.isEmpty() ? united : (node->rect | united);
}

std::unique_ptr<OcrResultNode> readTsvResult(const QByteArray& bytes, const QSize& bounds, TsvBudget* budget)
{
    std::unique_ptr<OcrResultNode> root = parseTsv(bytes, bounds, budget);
    pruneEmpty(root.get());
    completeBoxes(root.get());
    return root;
}

bool hasWords(const OcrResultNode* root)
{
    return !itemsAtLevel(root, OcrLevel::Word).isEmpty();
}

} // namespace lumaread
