#include "modulefolder.h"

#include <QDir>
#include <QFile>

ModuleFolder::ModuleFolder(const QString& builtModuleDir, const QString& program)
{
    if (!dir.isValid())
        return;
    const QDir root(dir.path());
    root.mkpath(QStringLiteral("Tesseract-OCR"));
    root.mkpath(QStringLiteral("resource"));
    // The module is copied, not linked: it finds its folder from the file it
    // was loaded from.
    valid = QFile::copy(builtModuleDir + QStringLiteral("/lumaread_sdk.so"),
                        root.filePath(QStringLiteral("lumaread_sdk.so")))
            && QFile::link(program, root.filePath(QStringLiteral("Tesseract-OCR/tesseract")))
            && QFile::link(builtModuleDir + QStringLiteral("/resource/lumaread_sdk.rcc"),
                           root.filePath(QStringLiteral("resource/lumaread_sdk.rcc")));
}
