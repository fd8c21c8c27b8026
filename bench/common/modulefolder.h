#pragma once

#include <QString>
#include <QTemporaryDir>

// A module folder laid out as a host finds it: the built module, resource/
// with the button pictures and Tesseract-OCR/tesseract linking to program.
// Loading the module from here makes it run program (for example the fake
// Tesseract) instead of the real one.
class ModuleFolder
{
public:
    ModuleFolder(const QString& builtModuleDir, const QString& program);
    bool isValid() const { return valid; }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    bool valid = false;
};
