#pragma once

#include <QString>
#include <QStringList>

// One queued recognition: the picture copy to read (also the request's key)
// and the Tesseract languages to read it with.
struct OcrRequest
{
    QString path;
    QStringList languages;
};
