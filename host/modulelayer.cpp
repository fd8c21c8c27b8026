#include "modulelayer.h"

#include "recognition.h"
#include "usagereport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMetaMethod>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>

namespace {

// What the viewer calls or listens to, in the meta-object's normalised form.
const char* const kRequiredMethods[] = {
    "attach(QWidget*,QString,QPoint)",
    "detach()",
    "updateScaleRatio(double)",
    "updatePos(QPoint,QPoint)",
    "setPixmapShow(bool)",
    "getFullText()",
    "getSelectedText()",
    "_onCopy()",
    "_onCopyAll()",
    "_onTextMode()",
    "sendInfo(QString,QVariantMap)",
    "textMode()",
};

const char* const kInstallHint = "install the package tesseract-ocr "
                                 "(apt-get install tesseract-ocr tesseract-ocr-eng)";

QString tesseractProgram(const QString& dir)
{
#ifdef Q_OS_WIN
    return dir + QStringLiteral("/Tesseract-OCR/tesseract.exe");
#else
    return dir + QStringLiteral("/Tesseract-OCR/tesseract");
#endif
}

} // namespace

ModuleLayer::ModuleLayer(QObject* parent)
    : QObject(parent)
    , recognising(new Recognition(this, this))
{
}

ModuleLayer::~ModuleLayer()
{
    // The module stays loaded; a later entryObject would build a new layer.
    release();
    delete layer.data();
}

QString ModuleLayer::defaultModuleDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../module"));
}

QString ModuleLayer::moduleFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("lumaread_sdk.dll");
#else
    return QStringLiteral("lumaread_sdk.so");
#endif
}

QString ModuleLayer::tesseractPath() const
{
    return tesseractProgram(dir);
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

    // The module runs the Tesseract program beside it: tell the user before
    // the first picture when that is missing. Its languages are looked up in
    // the background (TesseractLanguages); a missing one fails the
    // recognition that needs it, with Tesseract's own words.
    const QString tesseract = tesseractProgram(dir);
    const QFileInfo program(tesseract);
    if (!program.exists())
        return fail(QStringLiteral("Tesseract not found at %1: %2").arg(tesseract, kInstallHint));
    if (!program.isExecutable())
        return fail(QStringLiteral("Tesseract at %1 cannot be run: %2").arg(tesseract, kInstallHint));

    library.setFileName(file);
    if (!library.load())
        return fail(QStringLiteral("Cannot load the module %1: %2").arg(file, library.errorString()));
    using Entry = QWidget* (*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve("entryObject"));
    if (!entry)
        return fail(QStringLiteral("%1 is not a lumaread module: it has no entryObject").arg(file));
    QWidget* widget = entry();
    if (!widget)
        return fail(QStringLiteral("%1 gave no text layer").arg(file));
    const QMetaObject* meta = widget->metaObject();
    for (const char* signature : kRequiredMethods) {
        if (meta->indexOfMethod(signature) < 0)
            return fail(QStringLiteral("%1 is not a lumaread module this viewer knows: its layer has "
                                       "no %2")
                            .arg(file, QLatin1String(signature)));
    }

    // The layer's signals are reached by name only, hence the string-based
    // connections.
    connect(widget, SIGNAL(sendInfo(QString,QVariantMap)), this,
            SLOT(onSendInfo(QString,QVariantMap)));
    connect(widget, SIGNAL(textMode()), this, SLOT(onTextMode()));
    layer = widget;
    setLanguages(chosenLanguages);

    // The layer tells a picture it already knows by the pixmap cache; Qt's
    // default 10 MB cannot keep a full-HD picture (8 MB) beside another.
    if (QPixmapCache::cacheLimit() < 64 * 1024)
        QPixmapCache::setCacheLimit(64 * 1024);
    return true;
}

bool ModuleLayer::invoke(const char* method, QGenericArgument a, QGenericArgument b,
                         QGenericArgument c) const
{
    if (!layer)
        return false;
    return QMetaObject::invokeMethod(layer, method, Qt::DirectConnection, a, b, c);
}

QString ModuleLayer::invokeText(const char* method) const
{
    QString text;
    if (layer)
        QMetaObject::invokeMethod(layer, method, Qt::DirectConnection, Q_RETURN_ARG(QString, text));
    return text;
}

void ModuleLayer::attach(QWidget* host, const QString& pixPath, const QPoint& topLeft)
{
    invoke("attach", Q_ARG(QWidget*, host), Q_ARG(QString, pixPath), Q_ARG(QPoint, topLeft));
}

void ModuleLayer::detach()
{
    invoke("detach");
}

void ModuleLayer::updateScaleRatio(double ratio)
{
    invoke("updateScaleRatio", Q_ARG(double, ratio));
}

void ModuleLayer::updatePos(const QPoint& pos, const QPoint& ocrBtnPos)
{
    invoke("updatePos", Q_ARG(QPoint, pos), Q_ARG(QPoint, ocrBtnPos));
}

void ModuleLayer::setPixmapShow(bool show)
{
    invoke("setPixmapShow", Q_ARG(bool, show));
}

QString ModuleLayer::fullText() const
{
    return invokeText("getFullText");
}

QString ModuleLayer::selectedText() const
{
    // The layer reports every non-empty answer as a copy.
    auto* self = const_cast<ModuleLayer*>(this);
    self->askingForSelection = true;
    const QString text = invokeText("getSelectedText");
    self->askingForSelection = false;
    return text;
}

QSize ModuleLayer::rawSize() const
{
    return layer ? layer->property("raw_size").toSize() : QSize();
}

bool ModuleLayer::copy()
{
    const int before = copyReports;
    invoke("_onCopy");
    return copyReports != before;
}

void ModuleLayer::copyAll()
{
    // Copy-all gives no report; the text it copies is the full text.
    const QString text = fullText();
    invoke("_onCopyAll");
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
    invoke("_onTextMode");
}

void ModuleLayer::selectAll()
{
    if (!layer)
        return;
    QShortcutEvent event(QKeySequence(Qt::CTRL | Qt::Key_A), 0);
    QCoreApplication::sendEvent(layer, &event);
}

void ModuleLayer::clearSelection()
{
    if (!layer)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &release);
}

bool ModuleLayer::setLanguages(const QStringList& codes)
{
    chosenLanguages = codes;
    if (!layer || layer->metaObject()->indexOfProperty("languages") < 0)
        return false;
    layer->setProperty("languages", codes);
    // The layer cleans the list up (splits "deu+eng", drops blanks).
    chosenLanguages = layer->property("languages").toStringList();
    return true;
}

void ModuleLayer::release()
{
    if (layer && layer->parent()) {
        layer->hide();
        layer->setParent(nullptr);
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
