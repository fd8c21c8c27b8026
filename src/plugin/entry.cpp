// The module's one exported function.
#include "plugin/ocrtextlayerwidget.h"

#include <QPointer>

#ifndef LUMAREAD_ENTRY_DBG_MODE
#define LUMAREAD_ENTRY_DBG_MODE 0
#endif

extern "C" Q_DECL_EXPORT QWidget* entryObject()
{
    // Guarded: once attached, the layer is a child of the host's widget and
    // dies with it; a dead layer is never handed out, a fresh one is built.
    static QPointer<OcrTextLayerWidget> layer;
    if (!layer) {
        lumaread::LayerSwitches switches;
        switches.dbgMode = LUMAREAD_ENTRY_DBG_MODE != 0;
        layer = new OcrTextLayerWidget(nullptr, switches);
    }
    return layer;
}
