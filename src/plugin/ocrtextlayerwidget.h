#pragma once

#include "plugin/layerswitches.h"
#include "plugin/pictureadmission.h"
#include "plugin/requestbook.h"
#include "plugin/selectioncontroller.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class DbgResultPanel;
class DbgToolBar;
class QKeyEvent;
class QMouseEvent;
class QShortcutEvent;
class QTimer;
class Toast;
struct OcrTextLayerWidgetTestAccess;

namespace lumaread {
class LayerText;
class OcrLogic;
class OcrTextLayerAccessible;
} // namespace lumaread

// The transparent text layer a host lays over its picture. Hosts drive it
// by name through the meta-object only, so the order and signatures of the
// signals, slots and invokable methods below are its interface: keep them.
// So are its class name, "OcrTextLayerWidget", and those of the widgets it
// holds (the debug room's), which is why they stay outside the module's
// namespace; the accessibility factory, too, knows the layer by its name.
//
// The layer itself is the host's facade: PictureAdmission decides about a
// path, the RequestBook keeps the pending recognitions, the
// SelectionController what is selected and copied, LayerPainter paints.
class OcrTextLayerWidget : public QWidget
{
    Q_OBJECT
    // The Tesseract languages of the next recognition, as its codes ("eng",
    // "deu", "chi_sim", ...). Read and written by name through the
    // meta-object. A code the installed Tesseract lacks fails that
    // recognition; it never falls back to English. Until the host sets it:
    // the installed languages of the user's locale, and English.
    Q_PROPERTY(QStringList languages READ languages WRITE setLanguages)
    // The most pixels a picture may have to be recognised (default 1920 x
    // 1080 = 2073600); 0 or less restores the default. Larger pictures are
    // turned away as "toolarge" from their header, before they are decoded.
    Q_PROPERTY(qlonglong maxPixels READ maxPixels WRITE setMaxPixels)
    // Whether the host shows pictures with their EXIF orientation applied
    // (default false: as QPixmap(path) gives them). The layer's pixels,
    // boxes and report sizes are then those of the upright picture.
    Q_PROPERTY(bool autoTransform READ autoTransform WRITE setAutoTransform)
public:
    explicit OcrTextLayerWidget(QWidget* parent);
    OcrTextLayerWidget(QWidget* parent, const lumaread::LayerSwitches& switches);
    ~OcrTextLayerWidget() override;

    QStringList languages() const { return ocrLanguages; }
    // Codes joined by '+' are split; blanks and repeats go. An empty list
    // restores the default: the installed languages of the user's locale,
    // and English.
    void setLanguages(const QStringList& codes);
    qlonglong maxPixels() const { return admissionRules.maxPixels; }
    void setMaxPixels(qlonglong pixels);
    bool autoTransform() const { return admissionRules.autoTransform; }
    void setAutoTransform(bool on) { admissionRules.autoTransform = on; }

signals:
    void textMode();
    void sendInfo(const QString&, const QVariantMap&);

private slots:
    void _onExecuteFinished(const QString&, int, bool);
    void _onTimeout();
    void _onDbgModeChanged(int);
    void _onWordFrameStateChanged(int);
    void _onParagraphFrameStateChanged(int);
    void _onCompositionModeChanged(int);
    void _onConfChanged(int);
    void _onStayOnTopHitChanged(int);
    void _onCopy();
    void _onCopyAll();
    void _showFullText();
    void _onTextMode();

public:
    // Recognises the picture at pixPath and lays the layer over host at
    // topLeft. timeSpend is never written: the result report carries the time.
    Q_INVOKABLE void attach(QWidget* host, const QString& pixPath, const QPoint& topLeft,
                            int* timeSpend = nullptr);
    Q_INVOKABLE void detach();
    Q_INVOKABLE void attachToAnotherWindow(int wid);
    Q_INVOKABLE void detachToAnotherWindow();
    Q_INVOKABLE void setDbgPanelShow(bool);
    Q_INVOKABLE void setPixmapShow(bool);
    Q_INVOKABLE QString getFullText();
    Q_INVOKABLE QString getSelectedText();
    Q_INVOKABLE void updateScaleRatio(double);
    Q_INVOKABLE void updatePos(const QPoint& pos, const QPoint& ocrBtnPos);
    Q_INVOKABLE void updatePixmap(const QPixmap& pix);

protected:
    bool event(QEvent* e) override;
    // Moves of the widgets the layer lies in, while a drag selects.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend struct OcrTextLayerWidgetTestAccess;
    friend class lumaread::OcrTextLayerAccessible;

    void initUi();
    void reset();
    // A failed recognition. Not a slot: the meta-object, which hosts see,
    // stays as it always was.
    void _onExecuteFailed(const QString&, int, const QString&);
    void report(const QVariantMap& map);
    void reportRejection(const QString& reason, const QVariantMap& imageInfo);
    void reportFailure(const QString& pixPath, int costMs, const QString& error);
    void refreshSelection();
    // A finished gesture selected something: offer it as the primary
    // selection and tell assistive technology.
    void selectionFinished();
    void clearSelection();
    // The text may have changed (a result arrived, the picture went or was
    // replaced): tells assistive technology what it was told before as
    // removed and the text now as inserted, when the two differ.
    void announceText();
    // The full text with its characters' boxes, built again when the result
    // or the scale changed.
    const lumaread::LayerText& layerText();
    // Moves the caret to offset; with extend the selection runs from where
    // it was anchored (or from the caret) to there, otherwise it goes.
    void moveCaret(int offset, bool extend);
    // A key that moves the caret (arrows, Home, End; with Ctrl, Shift): where
    // it goes, or -1 for any other key.
    int caretTarget(const QKeyEvent* e);

    // input
    QPoint cursorPos() const;
    bool isButtonActive() const;
    bool onButton(const QPoint& p) const;
    bool onText(const QPoint& p);
    bool mousePress(QMouseEvent* e);
    bool mouseRelease(QMouseEvent* e);
    bool mouseDoubleClick();
    bool mouseMove();
    void shortcut(QShortcutEvent* e);
    bool keyPress(QKeyEvent* e);
    void placeToolBar();
    // While a drag selects, the layer watches the widgets it lies in: when
    // the host scrolls the picture under the held pointer, the selection's
    // end stays under the pointer.
    void followScrolling(bool on);
    void pointerMovedOnPicture();
    // copy feedback and debug reports
    void showToast();
    DbgResultPanel* resultPanel();
    void showSelectionReport();

    lumaread::OcrLogic* ocrLogic = nullptr;
    QPixmap pixmap;
    QStringList ocrLanguages;
    lumaread::PictureAdmission::Rules admissionRules;
    // The languages pixmap was recognised with: the same picture read in
    // other languages is another request.
    QStringList pixmapLanguages;
    double scaleRatio = 1.0;
    lumaread::RequestBook requests;
    lumaread::SelectionController selection{requests};
    QString attachedPath;
    bool textModeOn = false;
    QRect ocrBtnRect;
    bool ocrBtnPressed = false;
    bool ocrBtnMoved = false;
    bool ocrBtnDragged = false;
    QPoint pressPos;
    QPoint curPos;
    int clickCount = 0;
    QTimer* clickTimer = nullptr;
    QList<QPointer<QWidget>> scrolledBy;
    bool pixmapShow = false;
    bool dbgMode = false;
    bool dbgPanelShow = false;
    bool wordFrame = false;
    bool paragraphFrame = false;
    int compositionMode = 0;
    int minConf = 0;
    bool toastEnabled = false;
    Toast* toast = nullptr;
    DbgToolBar* dbgToolBar = nullptr;
    DbgResultPanel* dbgResultPanel = nullptr;
    // The text assistive technology was last told the layer holds.
    QString announcedText;
    std::unique_ptr<lumaread::LayerText> textMap;
    // The caret is shown while the keyboard is what the user reads with:
    // from focus by Tab or a caret key on, until the focus goes or a press.
    bool caretShown = false;
    const void* textMapResult = nullptr;
    QTransform textMapTransform;
};
