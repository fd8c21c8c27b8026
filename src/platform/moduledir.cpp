#include "platform/moduledir.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#include <QFileInfo>
#endif

namespace lumaread {

namespace {

QString& cachedDir()
{
    static QString dir;
    return dir;
}

QString& overriddenDir()
{
    static QString dir;
    return dir;
}

QString lookUpModuleDir()
{
#ifdef Q_OS_WIN
    // 260 code units: the classic path limit the module's folder must fit in.
    wchar_t buffer[MAX_PATH] = {0};
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                               | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&moduleDir), &module)) {
        GetModuleFileNameW(module, buffer, MAX_PATH);
        if (wchar_t* slash = wcsrchr(buffer, L'\\'))
            *slash = 0;
    }
    return QString::fromWCharArray(buffer);
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&moduleDir), &info) == 0 || !info.dli_fname)
        return QString();
    const QString file = QFile::decodeName(info.dli_fname);
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // dli_fname is the path the file was loaded by; make it absolute so the
    // answer does not change with the working directory.
    return QFileInfo(file.left(slash)).absoluteFilePath();
#endif
}

} // namespace

QString moduleDir()
{
    if (!overriddenDir().isEmpty())
        return overriddenDir();
    QString& dir = cachedDir();
    if (dir.isEmpty())
        dir = lookUpModuleDir();
    return dir;
}

void overrideModuleDir(const QString& dir)
{
    overriddenDir() = dir;
}

} // namespace lumaread
