#pragma once

#include "picturefolder.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

class ModuleLayer;
class PictureCanvas;
class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class Recognition;
class UsageReport;

// The demo viewer: one picture in a scroll area, zoomable, with the text
// layer of the module laid over it so that its text can be selected and
// copied.
class ViewerWindow : public QMainWindow
{
    Q_OBJECT
public:
    // layer: the module, loaded or not (without it pictures are only shown).
    explicit ViewerWindow(ModuleLayer* layer, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    bool openPicture(const QString& path);
    void closePicture();
    void showPrevious();
    void showNext();

    // Zooms to ratio about the view's centre and leaves fit-to-window mode.
    void setZoom(double ratio);
    double zoom() const;
    void zoomIn();
    void zoomOut();
    void actualSize();
    void setFitToWindow(bool fit);

    QString currentPath() const;
    QString statusText() const;
    bool isBusy() const;
    // Where the viewer last asked the layer to put its OCR button, in the
    // canvas's coordinates.
    QPoint ocrButtonPos() const { return buttonPos; }

    ModuleLayer* moduleLayer() const { return layer; }
    Recognition* recognition() const { return recognising; }
    PictureCanvas* canvas() const { return pictureCanvas; }
    QScrollArea* scrollArea() const { return scroll; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void chooseFile();
    void zoomBy(int steps, const QPoint& anchor);
    void applyZoom(double ratio, const QPoint& anchor);
    double fitZoom() const;
    void layoutCanvas();
    void placeLayer();
    void showOutcome();
    void onReport(const UsageReport& report);
    void updateActions();
    void showNote(const QString& text);

    ModuleLayer* layer = nullptr;
    Recognition* recognising = nullptr;
    PictureCanvas* pictureCanvas = nullptr;
    QScrollArea* scroll = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* zoomLabel = nullptr;
    QProgressBar* busyBar = nullptr;
    PictureFolder folder;
    bool fitMode = false;
    int wheelTurn = 0;
    QPoint buttonPos;

    QAction* openAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* previousAction = nullptr;
    QAction* nextAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* copyAllAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* actualSizeAction = nullptr;
    QAction* fitAction = nullptr;
    QAction* textModeAction = nullptr;
};
