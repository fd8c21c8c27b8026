#include "engine/tsvreader.h"

#include "engine/ocrlevel.h"
#include "engine/ocrresultnode.h"

#include <QList>
#include <QMap>

namespace {

// Tesseract writes twelve columns; shorter lines are truncated or blank.
constexpr int kColumnCount = 12;
constexpr double kMinWordConf = 30.0;

int fieldIndex(QMap<QString, int>& columns, const QString& name)
{
    // A name missing from the header reads the first field.
    return columns[name];
}

} // namespace

int numberAtLevel(const OcrTsvRow& row, int level)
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

void insertRow(const OcrTsvRow& row, OcrResultNode* node)
{
    if (node->level >= row.level)
        return;
    // Deeper levels than words have no column to key them by.
    if (row.level > OcrLevel::Word)
        return;
    while (row.level > node->level + 1) {
        const int key = numberAtLevel(row, node->level + 1);
        OcrResultNode*& child = node->children[key];
        if (!child)
            child = new OcrResultNode(node->level + 1);
        node = child;
    }
    if (row.level == OcrLevel::Word
        && (row.text.trimmed().isEmpty() || row.conf < kMinWordConf))
        return;
    OcrResultNode*& item = node->children[numberAtLevel(row, row.level)];
    if (!item)
        item = new OcrResultNode(row.level);
    item->text = row.text;
    item->rect = row.rect;
    item->conf = row.conf;
}

std::unique_ptr<OcrResultNode> parseTsv(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');

    QMap<QString, int> columns;
    const QList<QByteArray> header = lines.first().split('\t');
    for (int i = 0; i < header.size(); ++i)
        columns.insert(QString::fromUtf8(header.at(i)), i);

    auto root = std::make_unique<OcrResultNode>(OcrLevel::Root);
    root->conf = -1.0;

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
                      wordNum, conf})
        lastNeeded = qMax(lastNeeded, index);

    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        if (fields.size() < kColumnCount)
            continue;
        // A header naming more columns than this line holds: never read
        // past the line's last field.
        if (lastNeeded >= fields.size())
            continue;
        OcrTsvRow row;
        row.rect.setLeft(fields.at(left).toInt());
        row.rect.setTop(fields.at(top).toInt());
        row.rect.setWidth(fields.at(width).toInt());
        row.rect.setHeight(fields.at(height).toInt());
        const QByteArray& textField = fields.at(text);
        const int nul = textField.indexOf('\0');
        row.text = QString::fromUtf8(nul < 0 ? textField : textField.left(nul));
        row.level = fields.at(level).toInt();
        row.pageNum = fields.at(pageNum).toInt();
        row.blockNum = fields.at(blockNum).toInt();
        row.parNum = fields.at(parNum).toInt();
        row.lineNum = fields.at(lineNum).toInt();
        row.wordNum = fields.at(wordNum).toInt();
        row.conf = fields.at(conf).toDouble();
        insertRow(row, root.get());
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
