#pragma once

#include <QAtomicInt>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumaread {

class WorkFolder;

// One queued recognition: its key (the path of its private folder, unique
// while the request lives), the picture, the Tesseract languages to read it
// with, the folder its files go to and its cancel flag.
struct OcrRequest
{
    QString key;
    QImage picture;
    QStringList languages;
    std::shared_ptr<WorkFolder> folder;
    std::shared_ptr<QAtomicInt> cancelled = std::make_shared<QAtomicInt>(0);
};

} // namespace lumaread
