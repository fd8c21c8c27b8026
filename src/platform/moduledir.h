#pragma once

#include <QString>

namespace lumaread {

// The folder of the file that holds this code (the module itself when it is
// loaded as a plug-in), without a trailing separator, in the system's own
// path form. Found once and then served from memory; empty when the system
// cannot tell, in which case the next call tries again.
QString moduleDir();

// Makes moduleDir() answer dir from now on (an empty dir restores the
// lookup). Lets tests lay out a module folder of their own, for example one
// whose Tesseract is a scripted stand-in.
void overrideModuleDir(const QString& dir);

} // namespace lumaread
