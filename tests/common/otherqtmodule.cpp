// A module file as a build for the other Qt major version makes it: that
// Qt's Core is linked in, and its entryObject must never be called, since
// making a widget without that Qt's application aborts the program, as a
// real module of the other Qt does.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void* entryObject()
{
    std::abort();
}
