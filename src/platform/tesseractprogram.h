#pragma once

#include <QString>

namespace lumaread {

// The Tesseract program the layer runs, and where it was looked for.
//
// The module folder's Tesseract-OCR/tesseract entry comes first: the build and
// the installer lay it out as a link to the Tesseract of their machine. When it
// is missing, dangles or cannot be run (a module folder copied to a machine
// whose Tesseract lives elsewhere), the first executable `tesseract` in the
// absolute folders of PATH is taken instead. Relative and empty PATH entries
// are skipped: they name the working folder, and a picture viewer is often
// started in a folder of downloaded files.
struct TesseractProgram
{
    // Absolute path of the program to run; empty when none was found.
    QString path;
    // Empty when a program was found; otherwise one line that names the
    // module folder's entry, why it does not do, and the PATH folders
    // searched.
    QString error;

    bool found() const { return !path.isEmpty(); }

    // The entry below moduleDir where the build and the installer link it.
    static QString moduleEntry(const QString& moduleDir);

    // Looks in moduleDir, then in the folders of searchPath (PATH's syntax).
    static TesseractProgram find(const QString& moduleDir, const QString& searchPath);
    // The same with this process's PATH.
    static TesseractProgram find(const QString& moduleDir);
};

// The warm recogniser that the build and the installer lay beside the module
// (moduleDir/lumaread-recognizer), when it is there and can be run; empty
// otherwise, and then every piece is read by the program above.
QString recognizerHelper(const QString& moduleDir);

// The keeper program that the build and the installer lay beside the module
// (moduleDir/lumaread-keeper), when it is there and can be run; empty
// otherwise. See childgroups::keptStart.
QString keeperHelper(const QString& moduleDir);

} // namespace lumaread
