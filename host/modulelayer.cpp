#include "modulelayer.h"

#include "shownpicture.h"

#include "recognition.h"
#include "usagereport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QImageReader>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>

// LUMAREAD_MODULE_DIR_FROM_BIN: where the installed tree's module folder lies
// seen from the viewer's own folder, e.g. "../lib/lumaread"; the build works it
// out from the install folders it was given.

ModuleLayer::ModuleLayer(QObject* parent)
    : QObject(parent)
    , recognising(new Recognition(this, this))
{
}

ModuleLayer::~ModuleLayer()
{
    // The module stays loaded; a later entryObject builds a new layer.
    release();
    delete layer.widget();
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
    // the user before that happens, with where the module looked. Its
    // languages are looked up in the background (TesseractLanguages); one
    // that is missing fails the recognition that needs it, in Tesseract's
    // own words.
    const QString notFound = loaded.tesseractError();
    if (!notFound.isEmpty())
        return fail(QStringLiteral("%1. Install Tesseract (on Debian: apt-get install tesseract-ocr "
                                   "tesseract-ocr-eng), or link its program where it was looked for")
                        .arg(notFound));

    // The layer's signals are reached by name only, hence the string-based
    // connections.
    connect(loaded.widget(), lumaread::TextLayer::sendInfoSignal(), this,
            SLOT(onSendInfo(QString,QVariantMap)));
    connect(loaded.widget(), lumaread::TextLayer::textModeSignal(), this, SLOT(onTextMode()));
    layer = loaded;
    setLanguages(chosenLanguages);
    // Photos upright, as the viewer shows them, and camera-sized ones read.
    layer.setAutoTransform(true);
    layer.setMaxPixels(shownpicture::kMaxPixels);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 decodes no picture over 128 MB unless told: a 50 MP photo is 200.
    if (QImageReader::allocationLimit() < shownpicture::kAllocationLimitMb)
        QImageReader::setAllocationLimit(shownpicture::kAllocationLimitMb);
#endif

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
    // The layer reports every non-empty answer as a copy.
    auto* self = const_cast<ModuleLayer*>(this);
    self->askingForSelection = true;
    const QString text = layer.getSelectedText();
    self->askingForSelection = false;
    return text;
}

QSize ModuleLayer::rawSize() const
{
    return layer.rawSize();
}

bool ModuleLayer::copy()
{
    const int before = copyReports;
    layer.copySelection();
    return copyReports != before;
}

void ModuleLayer::copyAll()
{
    // Copy-all gives no report; the text it copies is the full text.
    const QString text = fullText();
    layer.copyAll();
    if (!text.isEmpty())
        emit copied(wordCount(text));
}

int ModuleLayer::wordCount(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return int(text.split(space, Qt::SkipEmptyParts).size());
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

void ModuleLayer::clearSelection()
{
    QWidget* widget = layer.widget();
    if (!widget)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

bool ModuleLayer::setLanguages(const QStringList& codes)
{
    chosenLanguages = codes;
    if (!layer.setLanguages(codes))
        return false;
    // The layer cleans the list up (splits "deu+eng", drops blanks). None
    // leaves the choice to the layer.
    chosenLanguages = codes.isEmpty() ? QStringList() : layer.languages();
    return true;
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
    const UsageReport report(category, map);
    if (report.action() == QLatin1String("copy") && !askingForSelection) {
        ++copyReports;
        // The layer reports a copy before it puts the text on the
        // clipboard: count the words once it has.
        QTimer::singleShot(0, this, [this] {
            emit copied(wordCount(QGuiApplication::clipboard()->text(QClipboard::Clipboard)));
        });
    }
    emit reported(report);
}

void ModuleLayer::onTextMode()
{
    emit ocrButtonClicked();
}
