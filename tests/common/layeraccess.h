/*
 * Lets tests set up and inspect an OcrTextLayerWidget from the inside. Most accessors return a
 * reference to the widget's own member, so a write through one changes the widget at once, without
 * a setter, a signal or a repaint, and the reference must not outlive the widget. The last three
 * run the real code instead: refreshSelection, isButtonActive and the suffix check.
 */
#pragma once

#include "plugin/ocrtextlayerwidget.h"
#include "plugin/pictureadmission.h"

using namespace lumaread;

// Reads and sets the text layer's private state in tests.
struct OcrTextLayerWidgetTestAccess
{
    using W = OcrTextLayerWidget;
    // A reference to the pointer itself, so a test can put another object in its place; nothing
    // here deletes the old one or takes ownership of the new one.
    static OcrLogic*& ocrLogic(W& w) { return w.ocrLogic; }
    static QPixmap& pixmap(W& w) { return w.pixmap; }
    static double& scaleRatio(W& w) { return w.scaleRatio; }
    // The widget keeps this with the other request state in its requests member, and the selection
    // fields in its selection member; renaming a field there breaks the build here.
    static bool& resultReady(W& w) { return w.requests.ready; }
    static QMap<QString, QString>& pendingRequests(W& w) { return w.requests.pending; }
    static QString& requestKey(W& w) { return w.requests.shownKey; }
    static QString& attachedPath(W& w) { return w.attachedPath; }
    static bool& textModeOn(W& w) { return w.textModeOn; }
    static QRectF& selectionRect(W& w) { return w.selection.selection; }
    static int& selectType(W& w) { return w.selection.type; }
    static QRect& ocrBtnRect(W& w) { return w.ocrBtnRect; }
    static bool& ocrBtnPressed(W& w) { return w.ocrBtnPressed; }
    static bool& ocrBtnMoved(W& w) { return w.ocrBtnMoved; }
    static bool& ocrBtnDragged(W& w) { return w.ocrBtnDragged; }
    static QPoint& pressPos(W& w) { return w.pressPos; }
    static QPoint& curPos(W& w) { return w.curPos; }
    static bool& selecting(W& w) { return w.selection.selecting; }
    static bool& wholeItemSelected(W& w) { return w.selection.wholeItemSelected; }
    static int& clickCount(W& w) { return w.clickCount; }
    static QTimer*& clickTimer(W& w) { return w.clickTimer; }
    static bool& pixmapShow(W& w) { return w.pixmapShow; }
    static bool& dbgMode(W& w) { return w.dbgMode; }
    static bool& dbgPanelShow(W& w) { return w.dbgPanelShow; }
    static bool& wordFrame(W& w) { return w.wordFrame; }
    static bool& paragraphFrame(W& w) { return w.paragraphFrame; }
    static int& compositionMode(W& w) { return w.compositionMode; }
    static int& minConf(W& w) { return w.minConf; }
    static bool& toastEnabled(W& w) { return w.toastEnabled; }
    static Toast*& toast(W& w) { return w.toast; }
    static DbgToolBar*& dbgToolBar(W& w) { return w.dbgToolBar; }
    static DbgResultPanel*& dbgResultPanel(W& w) { return w.dbgResultPanel; }
    static void refreshSelection(W& w) { w.refreshSelection(); }
    static bool isButtonActive(const W& w) { return w.isButtonActive(); }
    static bool isUnsupportedSuffix(const QString& s) { return PictureAdmission::isUnsupportedSuffix(s); }
};
