// libFuzzer target for the TSV reader: any bytes go through the same steps
// as a result file (parse, prune, boxes completed) and the listing of every
// level; the tree must then satisfy the invariants every such tree
// satisfies, and a tree with words must give text. A fault aborts, which the
// fuzzer reports as a crash; UBSan's checks (signed overflow among them)
// abort too.

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/tsvreader.h"
#include "treeinvariants.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace lumaread;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Result files are read whole into one QByteArray, whose size is an int.
    if (size > size_t(1) << 24)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // The size of a full-HD picture: boxes are cut to it.
    const QSize bounds(1920, 1080);
    std::unique_ptr<OcrResultNode> root = readTsvResult(bytes, bounds);
    if (!root)
        return 0; // not a result: the engine reports a failure
    for (int level = -1; level <= 7; ++level)
        itemsAtLevel(root.get(), OcrLevel(level));
    QString fault = treeinvariants::fault(root.get());
    // A result with a word is a success, and a success must give text: a
    // word with text inside a line that lies inside the picture.
    if (fault.isEmpty() && hasWords(root.get())) {
        bool found = false;
        for (const OcrResultNode* line : itemsAtLevel(root.get(), OcrLevel::Line)) {
            if (!line->rect.isEmpty() && QRect(QPoint(0, 0), bounds).contains(line->rect)) {
                for (const OcrResultNode* word : line->children)
                    found = found || !word->text.trimmed().isEmpty();
            }
        }
        if (!found)
            fault = QStringLiteral("words found but no text for the whole picture");
    }
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "tree invariant broken: %s\n", fault.toUtf8().constData());
        std::abort();
    }
    return 0;
}
