/*
 * Locates the Tesseract program and two helper programs on disk, without starting them. The search
 * checks the module folder's entry first and keeps the reason when it fails, then tries the usable
 * PATH folders. A result carries either a path or an error that joins both reasons. The helpers
 * are looked up beside the module alone, and a failed lookup gives just an empty string.
 */
#include "platform/tesseractprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace lumaread {

namespace {

#ifdef Q_OS_WIN
const QString kEntryName = QStringLiteral("tesseract.exe");
#else
const QString kEntryName = QStringLiteral("tesseract");
#endif
// Without a suffix on Windows too: findExecutable tries the executable suffixes itself, while the
// entry check needs the exact file name.
const QString kProgramName = QStringLiteral("tesseract");

// Why the module folder's entry cannot be run; empty when it can.
QString entryProblem(const QString& entry)
{
    const QFileInfo info(entry);
    // Must come before the plain existence test: exists() follows links, so a dangling link would
    // otherwise be reported without its target.
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("%1 is a link to %2, which does not exist")
            .arg(QDir::toNativeSeparators(entry), QDir::toNativeSeparators(info.symLinkTarget()));
    if (!info.exists())
        return QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(entry));
    // Folders often carry the execute permission, so isExecutable() alone would let one through.
    if (!info.isFile())
        return QStringLiteral("%1 is not a program").arg(QDir::toNativeSeparators(entry));
    if (!info.isExecutable())
        return QStringLiteral("%1 is not executable").arg(QDir::toNativeSeparators(entry));
    return QString();
}

QStringList absoluteFolders(const QString& searchPath)
{
    QStringList folders;
    // On Unix "/usr/bin::bin:/opt/t" leaves "/usr/bin" and "/opt/t", in that order.
    const QStringList entries = searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : entries) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace

QString TesseractProgram::moduleEntry(const QString& moduleDir)
{
    return moduleDir + QStringLiteral("/Tesseract-OCR/") + kEntryName;
}

TesseractProgram TesseractProgram::find(const QString& moduleDir, const QString& searchPath)
{
    TesseractProgram program;
    const QString entry = moduleEntry(moduleDir);
    const QString problem = entryProblem(entry);
    if (problem.isEmpty()) {
        program.path = QFileInfo(entry).absoluteFilePath();
        return program;
    }
    const QStringList folders = absoluteFolders(searchPath);
    // findExecutable with an empty list would search the system's PATH.
    if (!folders.isEmpty())
        program.path = QStandardPaths::findExecutable(kProgramName, folders);
    if (program.found())
        return program;
    const QString searched = folders.isEmpty()
        ? QStringLiteral("PATH names no absolute folder")
        : QStringLiteral("no %1 in the folders of PATH (%2)")
              .arg(kProgramName, QDir::toNativeSeparators(folders.join(QDir::listSeparator())));
    // Both texts go into one arg() call; chained calls would also replace a "%2" inside a folder's
    // name.
    program.error = QStringLiteral("Tesseract not found: %1, and %2").arg(problem, searched);
    return program;
}

TesseractProgram TesseractProgram::find(const QString& moduleDir)
{
    // An unset PATH reads as an empty string and so gives no folders.
    return find(moduleDir, qEnvironmentVariable("PATH"));
}

namespace {

// The program name beside the module, when it is there and can be run.
QString besideModule(const QString& moduleDir, const QString& name)
{
    const QFileInfo helper(moduleDir + QLatin1Char('/') + name);
    return helper.isFile() && helper.isExecutable() ? helper.absoluteFilePath() : QString();
}

} // namespace

QString recognizerHelper(const QString& moduleDir)
{
    return besideModule(moduleDir, QStringLiteral("lumaread-recognizer"));
}

QString keeperHelper(const QString& moduleDir)
{
    return besideModule(moduleDir, QStringLiteral("lumaread-keeper"));
}

} // namespace lumaread
