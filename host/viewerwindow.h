#pragma once

#include "picturefolder.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

class DragScroller;
class ModuleLayer;
class NoticeBar;
class PictureCanvas;
class QAction;
class QMenu;
class QLabel;
class QProgressBar;
class QScrollArea;
class DragScroller;
class Recognition;
class TesseractLanguages;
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
    // Opens the first of paths; with several, the previous and next
    // pictures are those of paths, in their order, not those of a folder.
    bool openPictures(const QStringList& paths);
    void closePicture();
    // Step through the folder, past files that are not pictures.
    void showPrevious();
    void showNext();

    // Reads pictures in these Tesseract languages for this session only
    // (the language menu's choice is remembered; this is not).
    void useLanguages(const QStringList& codes);

    // Zooms to ratio about the view's centre and leaves fit-to-window mode.
    void setZoom(double ratio);
    double zoom() const;
    void zoomIn();
    void zoomOut();
    void actualSize();
    void setFitToWindow(bool fit);

    QString currentPath() const;
    // The open dialog's filter: the formats the layer reads text in.
    static QString openFilter();
    QString statusText() const;
    // The problem shown over the picture, if any.
    QString noticeText() const;
    bool isBusy() const;
    // Where the viewer last asked the layer to put its OCR button, in the
    // canvas's coordinates.
    QPoint ocrButtonPos() const { return buttonPos; }

    // Sizes the window for the picture at path: large enough to show it at
    // 100 %, at most the screen's free area. Before the first picture opens.
    void sizeForPicture(const QString& path);

    ModuleLayer* moduleLayer() const { return layer; }
    Recognition* recognition() const { return recognising; }
    PictureCanvas* canvas() const { return pictureCanvas; }
    QScrollArea* scrollArea() const { return scroll; }
    TesseractLanguages* installedLanguages() const { return languageList; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void chooseFile();
    void step(int direction);
    // Recognises the picture shown anew, keeping zoom and place (after the
    // languages changed).
    void recogniseAgain();
    void fillLanguageMenu();
    void languageToggled(QAction* action);
    void showContextMenu(const QPoint& pos);
    void zoomBy(int steps, const QPoint& anchor);
    void applyZoom(double ratio, const QPoint& anchor);
    double fitZoom() const;
    void layoutCanvas();
    void placeLayer();
    void showOutcome();
    void onReport(const UsageReport& report);
    void updateActions();
    void showNote(const QString& text);
    // The bar over the picture tells the picture's problem (a new picture
    // clears it) under a hint about missing languages, which stays, also
    // over the failures it causes, until the user closes the bar or changes
    // the languages.
    void showProblem(const QString& text);
    void showLanguageHint(const QString& text);
    void refreshNotice();

    ModuleLayer* layer = nullptr;
    Recognition* recognising = nullptr;
    PictureCanvas* pictureCanvas = nullptr;
    QScrollArea* scroll = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* zoomLabel = nullptr;
    QProgressBar* busyBar = nullptr;
    NoticeBar* notice = nullptr;
    DragScroller* dragScroller = nullptr;
    QString problemNotice;
    QString languageHint;
    TesseractLanguages* languageList = nullptr;
    QMenu* languageMenu = nullptr;
    PictureFolder folder;
    bool fitMode = false;
    // Fit to Window was chosen for the picture shown because it is larger
    // than the view, not by the user.
    bool autoFitted = false;
    int wheelTurn = 0;
    QPoint buttonPos;

    QAction* openAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* previousAction = nullptr;
    QAction* nextAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* copyAllAction = nullptr;
    QAction* clearSelectionAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* actualSizeAction = nullptr;
    QAction* fitAction = nullptr;
    QAction* textModeAction = nullptr;
};
