#pragma once

#include "common/testsupport.h"
#include "plugin/ocrtextlayerwidget.h"
#include "reportrecorder.h"

#include <QString>

class QWidget;

namespace bench {

// The module's code linked into the benchmark, for figures that look inside
// the layer: a layer of its own that runs the real Tesseract from a module
// folder of its own, with a recorder of its reports.
class LinkedLayer
{
public:
    LinkedLayer();

    OcrTextLayerWidget& widget() { return layer; }
    // Attaches the picture at path to host and waits for its result report,
    // at most timeoutMs; whether the page was read with words.
    bool recognise(QWidget& host, const QString& path, int timeoutMs);

private:
    testsupport::ModuleDir moduleDir;
    OcrTextLayerWidget layer;
    ReportRecorder recorder;
};

} // namespace bench
