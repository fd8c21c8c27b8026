#pragma once

namespace lumaread {

// Construction-time switches of a text layer. Hosts get a layer with both
// off; the debug build of the module and the tests turn them on.
struct LayerSwitches
{
    bool dbgMode = false;      // debug mode, and with it the debug tool bar
    bool toastEnabled = false; // "Copy Finished!" feedback after a copy
};

} // namespace lumaread
