#pragma once

#include <lumaread/textlayer.h>

#include <QLibrary>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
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
    void copy();
    void copyAll();
    void toggleTextMode();
    // The layer offers no operation for this; it selects everything when it
    // receives its own Ctrl+A shortcut, so that is what it is sent.
    void selectAll();
    // Takes the layer off the host's widgets so that it outlives them: the
    // module keeps one layer for the whole process.
    void release();

    // The size the layer draws its OCR button at, in host pixels.
    static int ocrButtonSize(const QWidget* host);

signals:
    void reported(const UsageReport& report);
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
};
