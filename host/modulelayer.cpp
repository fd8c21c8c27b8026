#include "modulelayer.h"

#include "recognition.h"
#include "usagereport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPixmapCache>
#include <QProcess>
#include <QShortcutEvent>
#include <QWidget>

// LUMAREAD_MODULE_DIR_FROM_BIN: where the installed tree's module folder lies
// seen from the viewer's own folder, e.g. "../lib/lumaread"; the build works it
// out from the install folders it was given.

namespace {

// Empty when the program answers with a language list that holds English, or
// cannot tell; otherwise what is missing.
QString missingEnglish(const QString& program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--list-langs")});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    const QByteArray listing = process.readAllStandardOutput() + process.readAllStandardError();
    for (const QByteArray& line : listing.split('\n')) {
        if (line.trimmed() == "eng")
            return QString();
    }
    return QStringLiteral("Tesseract at %1 has no English language data: install the package "
                          "tesseract-ocr-eng")
        .arg(program);
}

} // namespace

ModuleLayer::ModuleLayer(QObject* parent)
    : QObject(parent)
    , recognising(new Recognition(this, this))
{
}

ModuleLayer::~ModuleLayer()
{
    // The module stays loaded: its one layer lives as long as the process.
    release();
}

QString ModuleLayer::defaultModuleDir()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString built = QDir::cleanPath(programDir + QStringLiteral("/../module"));
    if (QFileInfo::exists(built + QLatin1Char('/') + moduleFileName()))
        return built;
    return QDir::cleanPath(programDir + QStringLiteral("/" LUMAREAD_MODULE_DIR_FROM_BIN));
}

QString ModuleLayer::moduleFileName()
{
    return lumaread::TextLayer::moduleFileName();
}

bool ModuleLayer::fail(const QString& message)
{
    error = message;
    return false;
}

bool ModuleLayer::load(const QString& moduleDir)
{
    dir = QFileInfo(moduleDir).absoluteFilePath();
    error.clear();
    if (!QFileInfo(dir).isDir())
        return fail(QStringLiteral("Module folder not found: %1 (give another one with --module DIR)")
                        .arg(dir));
    const QString file = dir + QLatin1Char('/') + moduleFileName();
    if (!QFileInfo::exists(file))
        return fail(QStringLiteral("No %1 in the module folder %2").arg(moduleFileName(), dir));

    library.setFileName(file);
    QString loadError;
    const lumaread::TextLayer loaded = lumaread::TextLayer::load(library, &loadError);
    if (!loaded.isValid())
        return fail(loadError);

    // The module runs the Tesseract program it finds (the link in its folder,
    // else tesseract on PATH) and, when there is none, finds no text: tell
    // the user before that happens, with where the module looked.
    const QString notFound = loaded.tesseractError();
    if (!notFound.isEmpty())
        return fail(QStringLiteral("%1. Install Tesseract (on Debian: apt-get install tesseract-ocr "
                                   "tesseract-ocr-eng), or link its program where it was looked for")
                        .arg(notFound));
    const QString english = missingEnglish(loaded.tesseractPath());
    if (!english.isEmpty())
        return fail(english);

    // The layer's signals are reached by name only, hence the string-based
    // connections.
    connect(loaded.widget(), lumaread::TextLayer::sendInfoSignal(), this,
            SLOT(onSendInfo(QString,QVariantMap)));
    connect(loaded.widget(), lumaread::TextLayer::textModeSignal(), this, SLOT(onTextMode()));
    layer = loaded;

    // The layer tells a picture it already knows by the pixmap cache; Qt's
    // default 10 MB cannot keep a full-HD picture (8 MB) beside another.
    if (QPixmapCache::cacheLimit() < 64 * 1024)
        QPixmapCache::setCacheLimit(64 * 1024);
    return true;
}

void ModuleLayer::attach(QWidget* host, const QString& pixPath, const QPoint& topLeft)
{
    layer.attach(host, pixPath, topLeft);
}

void ModuleLayer::detach()
{
    layer.detach();
}

void ModuleLayer::updateScaleRatio(double ratio)
{
    layer.updateScaleRatio(ratio);
}

void ModuleLayer::updatePos(const QPoint& pos, const QPoint& ocrBtnPos)
{
    layer.updatePos(pos, ocrBtnPos);
}

void ModuleLayer::setPixmapShow(bool show)
{
    layer.setPixmapShow(show);
}

QString ModuleLayer::fullText() const
{
    return layer.getFullText();
}

QString ModuleLayer::selectedText() const
{
    return layer.getSelectedText();
}

QSize ModuleLayer::rawSize() const
{
    return layer.rawSize();
}

void ModuleLayer::copy()
{
    layer.copySelection();
}

void ModuleLayer::copyAll()
{
    layer.copyAll();
}

void ModuleLayer::toggleTextMode()
{
    layer.toggleTextMode();
}

void ModuleLayer::selectAll()
{
    QWidget* widget = layer.widget();
    if (!widget)
        return;
    QShortcutEvent event(QKeySequence(Qt::CTRL | Qt::Key_A), 0);
    QCoreApplication::sendEvent(widget, &event);
}

void ModuleLayer::release()
{
    QWidget* widget = layer.widget();
    if (widget && widget->parent()) {
        widget->hide();
        widget->setParent(nullptr);
    }
}

int ModuleLayer::ocrButtonSize(const QWidget* host)
{
    // The layer sizes its 32-pixel button with the toolkit's DPI scaling,
    // truncated like it.
    return int(32.0 * host->logicalDpiX() / 96.0);
}

void ModuleLayer::onSendInfo(const QString& category, const QVariantMap& map)
{
    emit reported(UsageReport(category, map));
}

void ModuleLayer::onTextMode()
{
    emit ocrButtonClicked();
}
