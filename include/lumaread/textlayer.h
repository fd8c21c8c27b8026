#pragma once

// lumaread's text layer, as a host program drives it.
//
// The module file lumaread_sdk.so is loaded at run time and hands out one
// QWidget, the text layer; everything else goes through that widget's
// meta-object by name. This header wraps those by-name calls in typed inline
// functions and names the signals, so that a misspelt call is a compile error
// here instead of a silent no-op at run time. It includes nothing of the
// module and needs nothing of it at build time: Qt Core and Widgets only, Qt 5
// or Qt 6.
//
// Threading: call everything on the thread that runs QApplication, which owns
// the layer; the layer's signals arrive on that thread too. Recognition runs on
// a thread of the module's own, and no call here waits for it.
//
// docs/hosting.md tells the call order and every report the layer sends.

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace lumaread {

// The key under which a layer with autoTransform on looks in QPixmapCache for
// the picture at path decoded upright (by its EXIF orientation) before it
// decodes it itself: a host that shows photos upright inserts its pixmap
// under this key, and attach decodes nothing more. The file's time and size
// are part of it, so that a changed file is decoded again.
inline QString uprightPixmapCacheKey(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("lumaread_upright:") + info.absoluteFilePath() + QLatin1Char(':')
        + QString::number(info.lastModified().toSecsSinceEpoch()) + QLatin1Char(':')
        + QString::number(info.size());
}

class TextLayer
{
public:
    // The module's file name in its folder, and its one exported function.
    static QString moduleFileName()
    {
#ifdef Q_OS_WIN
        return QStringLiteral("lumaread_sdk.dll");
#else
        return QStringLiteral("lumaread_sdk.so");
#endif
    }
    static constexpr const char* entryName = "entryObject";
    using EntryFunction = QWidget* (*)();

    // The category of every report sent through sendInfo.
    static QString reportCategory() { return QStringLiteral("oversea_lumaread"); }

    // Wraps a layer handed out by entryObject; a null one makes every call a
    // no-op that answers false or empty.
    explicit TextLayer(QWidget* layer = nullptr)
        : w(layer)
    {
    }

    // Loads the module file into library (give it the file's full path) and
    // returns its layer, once per process: the module keeps one layer and
    // hands out the same one to every call. On failure the layer is null and
    // *error says what is wrong, with the file's path. A module built for
    // the other Qt major version than this program's is turned away before
    // its layer is asked for (making it would abort the program).
    static TextLayer load(QLibrary& library, QString* error = nullptr);

    // The major version of the Qt a loaded module file runs on: that of the
    // Qt Core it brought in, whose qVersion() is looked up through the
    // module's own dependencies. 0 when it cannot be told (not loaded, or a
    // platform whose lookup sees only the file itself).
    static int moduleQtMajor(QLibrary& library);

    bool isValid() const { return !w.isNull(); }
    QWidget* widget() const { return w; }

    // The first host operation or signal that this layer lacks, in the
    // meta-object's normalised form; empty when it has them all. load()
    // turns such a module away.
    QString missingMethod() const;

    // ---- the picture -------------------------------------------------------

    // When the host shows a new picture: lays the layer over host at topLeft
    // (host coordinates) at the picture's own pixel size and starts reading
    // the picture file in the background. The same unchanged picture again
    // reuses the first result. The outcome arrives as a "result" report.
    bool attach(QWidget* host, const QString& picturePath, const QPoint& topLeft) const
    {
        return w && QMetaObject::invokeMethod(w, "attach", Qt::DirectConnection, Q_ARG(QWidget*, host),
                                              Q_ARG(QString, picturePath), Q_ARG(QPoint, topLeft));
    }
    // When the host stops showing the picture: hides the layer and clears its
    // selection; the result is kept for a later attach of the same picture.
    bool detach() const
    {
        return w && QMetaObject::invokeMethod(w, "detach", Qt::DirectConnection);
    }
    // After attach and whenever the host zooms: widget pixels per picture
    // pixel (1.0 = the picture's own size). The selection keeps its words.
    bool updateScaleRatio(double ratio) const
    {
        return w && QMetaObject::invokeMethod(w, "updateScaleRatio", Qt::DirectConnection,
                                              Q_ARG(double, ratio));
    }
    // Whenever the picture moves (scrolling, resizing): the layer's top-left
    // and where the OCR button should sit, both in host coordinates. The
    // button stays where the user dragged it until the next picture.
    bool updatePos(const QPoint& pos, const QPoint& ocrButtonPos) const
    {
        return w && QMetaObject::invokeMethod(w, "updatePos", Qt::DirectConnection, Q_ARG(QPoint, pos),
                                              Q_ARG(QPoint, ocrButtonPos));
    }
    // Whether the layer paints the picture under its text itself, for hosts
    // that do not; shows at the next repaint.
    bool setPixmapShow(bool show) const
    {
        return w && QMetaObject::invokeMethod(w, "setPixmapShow", Qt::DirectConnection, Q_ARG(bool, show));
    }

    // ---- the text ----------------------------------------------------------

    // All text of the attached picture, lines and paragraphs in reading
    // order; empty before its result has arrived.
    QString getFullText() const
    {
        QString text;
        if (w)
            QMetaObject::invokeMethod(w, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, text));
        return text;
    }
    // The text the user has selected; sends a "copy" report when not empty.
    QString getSelectedText() const
    {
        QString text;
        if (w)
            QMetaObject::invokeMethod(w, "getSelectedText", Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, text));
        return text;
    }

    // ---- what the layer's own keys and button do ---------------------------

    // Copies the selection to the clipboard, as Ctrl+C on the layer does.
    bool copySelection() const { return w && QMetaObject::invokeMethod(w, "_onCopy", Qt::DirectConnection); }
    // Copies all text to the clipboard.
    bool copyAll() const { return w && QMetaObject::invokeMethod(w, "_onCopyAll", Qt::DirectConnection); }
    // Turns text mode on or off, as a click on the OCR button does, with its
    // "click" report.
    bool toggleTextMode() const
    {
        return w && QMetaObject::invokeMethod(w, "_onTextMode", Qt::DirectConnection);
    }

    // ---- properties --------------------------------------------------------

    // The Tesseract languages the next recognition reads, as Tesseract's codes
    // ("eng", "deu", ...). Set them before attach; until then (and after an
    // empty list) the layer reads the installed languages of the user's
    // locale and English. Layers that have no such property answer an empty
    // list and turn the setting down.
    QStringList languages() const { return w ? w->property("languages").toStringList() : QStringList(); }
    bool setLanguages(const QStringList& codes) const
    {
        // Checked first: setProperty would quietly make a dynamic property.
        return w && w->metaObject()->indexOfProperty("languages") >= 0
            && w->setProperty("languages", codes);
    }
    // The most pixels a picture may have to be recognised (the layer's
    // default is 1920 x 1080 = 2073600; 0 restores it). Set it before attach.
    qlonglong maxPixels() const { return w ? w->property("maxPixels").toLongLong() : 0; }
    bool setMaxPixels(qlonglong pixels) const
    {
        return w && w->metaObject()->indexOfProperty("maxPixels") >= 0
            && w->setProperty("maxPixels", pixels);
    }
    // Whether the host shows pictures with their EXIF orientation applied
    // (a phone's photos upright); the layer then works in that frame. Off
    // by default: the layer's frame is what QPixmap(path) gives.
    bool autoTransform() const { return w && w->property("autoTransform").toBool(); }
    bool setAutoTransform(bool on) const
    {
        return w && w->metaObject()->indexOfProperty("autoTransform") >= 0
            && w->setProperty("autoTransform", on);
    }
    // The languages of the user's locale that the layer would have read in
    // by default but Tesseract has not installed (it reads English instead):
    // Tesseract's codes, empty when none is missing or the host set the
    // languages. The package is "tesseract-ocr-" and the code with "-" for
    // "_" (tesseract-ocr-chi-sim).
    QStringList missingLanguages() const
    {
        return w ? w->property("languages_missing").toStringList() : QStringList();
    }
    // The module's version, the project's version ("1.0").
    QString sdkVersion() const { return w ? w->property("sdk_version").toString() : QString(); }
    // The picture's size in pixels, from the attach that started its
    // recognition; invalid before.
    QSize rawSize() const { return w ? w->property("raw_size").toSize() : QSize(); }
    // The Tesseract program the layer runs; empty when none was found, and
    // then tesseractError() tells where it was looked for.
    QString tesseractPath() const { return w ? w->property("tesseract_path").toString() : QString(); }
    QString tesseractError() const { return w ? w->property("tesseract_error").toString() : QString(); }

    // ---- signals -----------------------------------------------------------

    // sendInfo(QString category, QVariantMap report): every outcome and user
    // action. textMode(): the user clicked the OCR button. Connect with these
    // to a slot of the host's, e.g.
    //   QObject::connect(layer.widget(), TextLayer::sendInfoSignal(),
    //                    this, SLOT(onReport(QString,QVariantMap)));
    static const char* sendInfoSignal() { return SIGNAL(sendInfo(QString,QVariantMap)); }
    static const char* textModeSignal() { return SIGNAL(textMode()); }

private:
    QPointer<QWidget> w;
};

inline QString TextLayer::missingMethod() const
{
    static const char* const methods[] = {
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
    if (!w)
        return QString::fromLatin1(methods[0]);
    for (const char* method : methods) {
        if (w->metaObject()->indexOfMethod(method) < 0)
            return QString::fromLatin1(method);
    }
    return QString();
}

inline int TextLayer::moduleQtMajor(QLibrary& library)
{
    using VersionFunction = const char* (*)();
    if (!library.isLoaded())
        return 0;
    const auto version = reinterpret_cast<VersionFunction>(library.resolve("qVersion"));
    const char* text = version ? version() : nullptr;
    return text ? QByteArray(text).split('.').value(0).toInt() : 0;
}

inline TextLayer TextLayer::load(QLibrary& library, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return TextLayer();
    };
    if (!library.load())
        return fail(QStringLiteral("Cannot load the module %1: %2").arg(library.fileName(), library.errorString()));
    const auto entry = reinterpret_cast<EntryFunction>(library.resolve(entryName));
    if (!entry)
        return fail(QStringLiteral("%1 is not a lumaread module: it has no %2")
                        .arg(library.fileName(), QLatin1String(entryName)));
    const int qtMajor = moduleQtMajor(library);
    if (qtMajor != 0 && qtMajor != QT_VERSION_MAJOR)
        return fail(QStringLiteral("%1 is built for Qt %2 and this program runs on Qt %3: load the module "
                                   "built for Qt %3 (from the Debian packages: /usr/lib/lumaread for Qt 5, "
                                   "/usr/lib/lumaread-qt6 for Qt 6)")
                        .arg(library.fileName())
                        .arg(qtMajor)
                        .arg(QT_VERSION_MAJOR));
    const TextLayer layer(entry());
    if (!layer.isValid())
        return fail(QStringLiteral("%1 gave no text layer").arg(library.fileName()));
    const QString missing = layer.missingMethod();
    if (!missing.isEmpty())
        return fail(QStringLiteral("%1 is not a lumaread module this host knows: its layer has no %2")
                        .arg(library.fileName(), missing));
    if (error)
        error->clear();
    return layer;
}

} // namespace lumaread
