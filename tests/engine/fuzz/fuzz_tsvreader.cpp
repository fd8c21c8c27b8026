// libFuzzer target for the TSV reader: any bytes go through the same steps
// as a result file (parse, prune) and the listing of every level; the tree
// must then satisfy the invariants every pruned tree satisfies. A fault
// aborts, which the fuzzer reports as a crash.

#include "engine/ocrresultnode.h"
#include "engine/tsvreader.h"
#include "treeinvariants.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Result files are read whole into one QByteArray, whose size is an int.
    if (size > size_t(1) << 24)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    std::unique_ptr<OcrResultNode> root = parseTsv(bytes);
    pruneEmpty(root.get());
    for (int level = -1; level <= 7; ++level)
        itemsAtLevel(root.get(), level);
    const QString fault = treeinvariants::fault(root.get());
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "tree invariant broken: %s\n", fault.toUtf8().constData());
        std::abort();
    }
    return 0;
}
