#pragma once

#include <lumaread/textlayer.h>

#include <QLibrary>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class Recognition;
class UsageReport;

// The text layer of the lumaread module, as a host sees it: the module file
// is loaded at run time, its one export entryObject hands out a QWidget, and
// everything else goes through the widget's meta-object by name, with the
// typed wrappers of lumaread/textlayer.h. Nothing of the module is linked or
// included.
class ModuleLayer : public QObject
{
    Q_OBJECT
public:
    explicit ModuleLayer(QObject* parent = nullptr);
    // Destroys the layer: with it goes everything it keeps of the pictures
    // it was shown (its copy of the picture, the recognised text).
    ~ModuleLayer() override;

    // The module folder beside the build's host folder (<build>/module for
    // <build>/host/lumaread-viewer) when there is one, else that of the
    // installed tree (<prefix>/lib/lumaread for <prefix>/bin/lumaread-viewer).
    static QString defaultModuleDir();
    static QString moduleFileName();

    // Loads the module from dir. On failure errorString() tells what is
    // wrong, with the path, in words a user can act on.
    bool load(const QString& dir);
    bool isLoaded() const { return layer.isValid(); }
    QString errorString() const { return error; }
    QString moduleDir() const { return dir; }
    // The Tesseract program the layer runs.
    QString tesseractPath() const { return layer.tesseractPath(); }
    QWidget* widget() const { return layer.widget(); }
    // The layer lies over one picture at a time; this follows it. One per
    // layer, as it remembers what the layer holds from one picture to the
    // next.
    Recognition* recognition() const { return recognising; }

    // The layer's host operations. Without a loaded module they do nothing
    // and the getters answer empty.
    void attach(QWidget* host, const QString& pixPath, const QPoint& topLeft);
    void detach();
    void updateScaleRatio(double ratio);
    void updatePos(const QPoint& pos, const QPoint& ocrBtnPos);
    void setPixmapShow(bool show);
    QString fullText() const;
    QString selectedText() const;
    QSize rawSize() const;
    // Copies the selection; false when nothing was selected (the clipboard
    // is left as it was).
    bool copy();
    void copyAll();
    void toggleTextMode();
    // The layer offers no operation for this; it selects everything when it
    // receives its own Ctrl+A shortcut, so that is what it is sent.
    void selectAll();
    // Likewise: it lets go of its selection on Escape.
    void clearSelection();
    // The Tesseract languages of the next recognition. False when the layer
    // has no such setting (an older module; it reads English only).
    bool setLanguages(const QStringList& codes);
    // Until they are set, the layer's own choice: the installed languages
    // of the user's locale, and English.
    QStringList languages() const { return chosenLanguages.isEmpty() ? layer.languages() : chosenLanguages; }
    // The locale's languages the layer's choice lacks because Tesseract has
    // not installed them; none once the languages are set.
    QStringList missingLanguages() const
    {
        return chosenLanguages.isEmpty() ? layer.missingLanguages() : QStringList();
    }
    // Takes the layer off the host's widgets so that it outlives them: the
    // layer is kept from one window to the next, until this object goes.
    void release();

    // The number of words in text, as a status line counts them.
    static int wordCount(const QString& text);

    // The size the layer draws its OCR button at, in host pixels.
    static int ocrButtonSize(const QWidget* host);

signals:
    void reported(const UsageReport& report);
    // The layer put text on the clipboard (by its own Ctrl+C, or copy and
    // copyAll): that many words.
    void copied(int words);
    // The user clicked the layer's own OCR button.
    void ocrButtonClicked();

private slots:
    // Connected by name to the layer's signals.
    void onSendInfo(const QString& category, const QVariantMap& map);
    void onTextMode();

private:
    bool fail(const QString& message);

    QLibrary library;
    Recognition* recognising = nullptr;
    lumaread::TextLayer layer;
    QString dir;
    QString error;
    QStringList chosenLanguages; // none: the layer's own choice
    // Copy reports seen, and whether one comes from a question of ours
    // rather than from a copy.
    int copyReports = 0;
    bool askingForSelection = false;
};
