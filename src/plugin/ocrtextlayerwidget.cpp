#include "plugin/ocrtextlayerwidget.h"

#include "debug/dbgresultpanel.h"
#include "debug/dbgtoolbar.h"
#include "debug/toast.h"
#include "pipeline/layertext.h"
#include "pipeline/ocrlogic.h"
#include "platform/dpiscaled.h"
#include "platform/languagecodes.h"
#include "platform/logging.h"
#include "platform/moduledir.h"
#include "platform/tesseractprogram.h"
#include "plugin/ocrtextlayeraccessible.h"
#include "plugin/pictureadmission.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <cmath>
#include <limits>
#include <memory>

using namespace lumaread;

namespace {

const QString kReportCategory = QStringLiteral("oversea_lumaread");
// What a layer reads until its host says otherwise: the installed languages
// of the user's locale and English, the language the module's own set-up
// installs. The locale's languages that are not installed are told through
// the property "languages_missing", so that a host can say which package
// would add them.
QStringList defaultLanguages(QObject* layer)
{
    QStringList missing;
    const QStringList chosen =
        lumaread::localeDefaultLanguages(layer->property("tesseract_path").toString(), &missing);
    layer->setProperty("languages_missing", missing.isEmpty() ? QVariant() : QVariant(missing));
    return chosen;
}
// The keys every result report starts with: "reason" only with a failure.
QVariantMap resultMap(const QString& reason, const QString& costTime)
{
    QVariantMap map;
    map.insert(QStringLiteral("action"), QStringLiteral("result"));
    map.insert(QStringLiteral("status"), reason.isEmpty() ? QStringLiteral("success") : QStringLiteral("fail"));
    if (!reason.isEmpty())
        map.insert(QStringLiteral("reason"), reason);
    map.insert(QStringLiteral("costtime"), costTime);
    return map;
}

// Whether v, a coordinate or size, can be held by an int.
bool fitsInt(double v)
{
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<int>::max());
}

QPointer<OcrTextLayerWidget>& anotherWindowLayer()
{
    static QPointer<OcrTextLayerWidget> layer;
    return layer;
}

// Looks up the Tesseract program for layer and tells the host what was found
// through the properties "tesseract_path" and "tesseract_error", so that it
// can say what is missing before the user waits for a result. Returns the
// program to configure: when none was found, the module folder's entry, so
// that the engine's failure names the place a Tesseract belongs.
QString lookUpTesseract(QObject* layer)
{
    const QString dir = lumaread::moduleDir();
    const lumaread::TesseractProgram program = lumaread::TesseractProgram::find(dir);
    layer->setProperty("tesseract_path", program.path);
    layer->setProperty("tesseract_error", program.error);
    return program.found() ? program.path : lumaread::TesseractProgram::moduleEntry(dir);
}

} // namespace

OcrTextLayerWidget::OcrTextLayerWidget(QWidget* parent)
    : OcrTextLayerWidget(parent, LayerSwitches())
{
}

OcrTextLayerWidget::OcrTextLayerWidget(QWidget* parent, const LayerSwitches& switches)
    : QWidget(parent)
    , dbgMode(switches.dbgMode)
    , toastEnabled(switches.toastEnabled)
{
    setProperty("sdk_version", QVariant(QStringLiteral(LUMAREAD_VERSION)));
    QResource::registerResource(lumaread::moduleDir() + QStringLiteral("/resource/lumaread_sdk.rcc"));
    OcrTextLayerAccessible::install();
    lookUpTesseract(this);
    ocrLanguages = defaultLanguages(this);
    initUi();
}

OcrTextLayerWidget::~OcrTextLayerWidget() = default;

void OcrTextLayerWidget::setMaxPixels(qlonglong pixels)
{
    admissionRules.maxPixels = pixels > 0 ? pixels : PictureAdmission::kMaxPixels;
}

void OcrTextLayerWidget::setLanguages(const QStringList& codes)
{
    QStringList cleaned;
    for (const QString& entry : codes) {
        for (const QString& part : entry.split(QLatin1Char('+'))) {
            const QString code = part.trimmed();
            if (!code.isEmpty() && !cleaned.contains(code))
                cleaned << code;
        }
    }
    ocrLanguages = cleaned.isEmpty() ? defaultLanguages(this) : cleaned;
}

void OcrTextLayerWidget::initUi()
{
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    clickTimer = new QTimer(this);
    clickTimer->setSingleShot(true);
    connect(clickTimer, &QTimer::timeout, this, &OcrTextLayerWidget::_onTimeout);

    grabShortcut(QKeySequence(QStringLiteral("Ctrl+C"), QKeySequence::NativeText), Qt::WindowShortcut);
    grabShortcut(QKeySequence(QStringLiteral("Ctrl+A"), QKeySequence::NativeText), Qt::WindowShortcut);

    ocrBtnRect = QRect(0, 0, int(lumaread::dpiScaled(32.0)), int(lumaread::dpiScaled(32.0)));

    if (toastEnabled)
        toast = new Toast(this);

    if (dbgMode) {
        dbgToolBar = new DbgToolBar(this);
        connect(dbgToolBar, &DbgToolBar::sig_confChanged, this, &OcrTextLayerWidget::_onConfChanged);
        connect(dbgToolBar, &DbgToolBar::sig_dbgModeChanged, this, &OcrTextLayerWidget::_onDbgModeChanged);
        connect(dbgToolBar, &DbgToolBar::sig_copy, this, &OcrTextLayerWidget::_onCopy);
        connect(dbgToolBar, &DbgToolBar::sig_copyAll, this, &OcrTextLayerWidget::_onCopyAll);
        connect(dbgToolBar, &DbgToolBar::sig_wordFrameStateChanged, this,
                &OcrTextLayerWidget::_onWordFrameStateChanged);
        connect(dbgToolBar, &DbgToolBar::sig_paragraphFrameStateChanged, this,
                &OcrTextLayerWidget::_onParagraphFrameStateChanged);
        connect(dbgToolBar, &DbgToolBar::sig_compositionModeChanged, this,
                &OcrTextLayerWidget::_onCompositionModeChanged);
        connect(dbgToolBar, &DbgToolBar::sig_stayOnTopHitChanged, this,
                &OcrTextLayerWidget::_onStayOnTopHitChanged);
    }

    connect(this, &OcrTextLayerWidget::textMode, this, &OcrTextLayerWidget::_onTextMode,
            Qt::QueuedConnection);
}

// ---- attach lifecycle -------------------------------------------------------

void OcrTextLayerWidget::reset()
{
    requests.forgetShown();
    followScrolling(false);
    textModeOn = false;
    selection.collapse();
    selection.setCaret(0);
    pressPos = QPoint(0, 0);
    ocrBtnMoved = false;
}

void OcrTextLayerWidget::attach(QWidget* host, const QString& pixPath, const QPoint& topLeft, int*)
{
    // There is nothing to lay the layer over: doing anything would turn it
    // into a window of its own.
    if (!host)
        return;
    if (!ocrLogic) {
        ocrLogic = new OcrLogic(this, QStringLiteral("tesseract"));
        connect(ocrLogic, &OcrLogic::executeFinished, this, &OcrTextLayerWidget::_onExecuteFinished);
        connect(ocrLogic, &OcrLogic::executeFailed, this, &OcrTextLayerWidget::_onExecuteFailed);
        selection.setLogic(ocrLogic);
        // Looked up again: the module folder or PATH may have changed since
        // construction. From here on the engine keeps this program; when
        // there is none, its failures say where one was looked for.
        const QString program = lookUpTesseract(this);
        ocrLogic->setConfig({{QStringLiteral("tesseract_path"), program},
                             {QStringLiteral("tesseract_error"), property("tesseract_error").toString()},
                             {QStringLiteral("recognizer_path"), lumaread::recognizerHelper(lumaread::moduleDir())}});
    }

    const PictureAdmission::Verdict verdict = PictureAdmission::admit(pixPath, admissionRules);
    if (!verdict.admitted()) {
        qCDebug(lumaread::lcPlugin) << "attach turned away:" << verdict.rejection
                                    << verdict.info.value(QStringLiteral("width")).toInt() << "x"
                                    << verdict.info.value(QStringLiteral("height")).toInt();
        reportRejection(verdict.rejection, verdict.info);
        return;
    }
    const QPixmap& loaded = verdict.picture;

    if (RequestBook::isSamePicture(loaded, pixmap) && ocrLanguages == pixmapLanguages) {
        const QString joined = requests.joinable(pixPath, ocrLogic->latestRequestKey());
        if (!joined.isEmpty()) {
            qCDebug(lumaread::lcPlugin) << "attach joins the pending recognition of the same picture";
            requests.show(joined);
        } else {
            qCDebug(lumaread::lcPlugin) << "attach shows the result the layer has for the same picture";
            requests.setResultReady(true);
        }
    } else {
        reset();
        QString error;
        const QString key = ocrLogic->execute(loaded, loaded.width(), loaded.height(), ocrLanguages, &error);
        requests.show(key);
        qCDebug(lumaread::lcPlugin) << "attach asks for the recognition of a" << loaded.size() << "picture in"
                                    << ocrLanguages.join(QLatin1Char('+'));
        if (!key.isEmpty()) {
            pixmap = loaded;
            pixmapLanguages = ocrLanguages;
            resize(pixmap.size());
            setProperty("raw_size", size());
            requests.add(key, pixPath);
        } else {
            qCWarning(lumaread::lcPlugin) << "no recognition could be asked for:" << error;
            reportFailure(pixPath, 0, error);
        }
    }

    attachedPath = pixPath;
    setParent(host);
    move(topLeft);
    setVisible(true);
    if (focusHandedTo && QApplication::focusWidget() == focusHandedTo) {
        setFocus(Qt::OtherFocusReason);
        caretShown = caretShownAtDetach;
    }
    focusHandedTo = nullptr;
    announceText();
    update();
}

void OcrTextLayerWidget::reportRejection(const QString& reason, const QVariantMap& imageInfo)
{
    QVariantMap map = resultMap(reason, QStringLiteral("0"));
    for (auto it = imageInfo.cbegin(); it != imageInfo.cend(); ++it)
        map.insert(it.key(), it.value());
    report(map);
    reset();
    announceText();
}

void OcrTextLayerWidget::reportFailure(const QString& pixPath, int costMs, const QString& error)
{
    QVariantMap map = resultMap(QStringLiteral("ocrfail"), QString::number(costMs));
    map.insert(QStringLiteral("error"), error);
    if (!pixPath.isEmpty())
        PictureAdmission::addImageInfo(pixPath, map, admissionRules.autoTransform);
    report(map);
}

void OcrTextLayerWidget::_onExecuteFinished(const QString& picPath, int costMs, bool noWords)
{
    QVariantMap map = resultMap(noWords ? QStringLiteral("nowords") : QString(), QString::number(costMs));
    const QString path = requests.pathOf(picPath);
    if (!path.isEmpty()) {
        PictureAdmission::addImageInfo(path, map, admissionRules.autoTransform);
        requests.settle(path);
    }
    // The recognition front has kept the result before telling: the layer
    // takes it before its own report, so that a host reads the text from
    // inside its slot of that report.
    const bool shown = requests.isShown(picPath);
    if (!shown)
        qCDebug(lumaread::lcPlugin) << "a replaced request reported; the layer shows another";
    if (shown && noWords)
        OcrTextLayerAccessible::nothingFound(this);
    if (shown && !noWords) {
        requests.setResultReady(true);
        announceText();
        if (dbgMode)
            _showFullText();
        update();
    }
    report(map);
}

void OcrTextLayerWidget::_onExecuteFailed(const QString& picPath, int costMs, const QString& error)
{
    const QString path = requests.pathOf(picPath);
    requests.settle(path);
    reportFailure(path, costMs, error);
    if (requests.isShown(picPath)) {
        // The next attach of this picture tries again instead of taking
        // the failure for its result.
        pixmap = QPixmap();
        if (dbgMode)
            resultPanel()->showFullText(QStringLiteral("Recognition failed: ") + error);
    }
}

void OcrTextLayerWidget::detach()
{
    const bool hadFocus = hasFocus();
    caretShownAtDetach = caretShown;
    reset();
    announceText();
    setVisible(false);
    focusHandedTo = hadFocus ? QApplication::focusWidget() : nullptr;
    // Only an attach right after, as a step to the next picture makes it,
    // takes the focus back.
    if (focusHandedTo)
        QTimer::singleShot(0, this, [this] { focusHandedTo = nullptr; });
}

void OcrTextLayerWidget::attachToAnotherWindow(int wid)
{
    // The wrapper is ours to release; it never owns the native window.
    const std::unique_ptr<QWindow> window(QWindow::fromWinId(WId(wid)));
    // Some platforms wrap any id, even one that names no window; such a
    // wrapper has no geometry.
    if (!window || window->geometry().isEmpty())
        return;
    QPointer<OcrTextLayerWidget>& layer = anotherWindowLayer();
    if (!layer) {
        layer = new OcrTextLayerWidget(nullptr);
        layer->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        layer->setWindowFlag(Qt::WindowTransparentForInput, false);
        layer->setAttribute(Qt::WA_TranslucentBackground, true);
        layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        layer->dbgPanelShow = true;
        if (layer->dbgToolBar) {
            layer->dbgToolBar->show();
            layer->update();
        }
    }
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        screen->grabWindow(WId(wid), 0, 0, window->width(), window->height());
}

void OcrTextLayerWidget::detachToAnotherWindow()
{
    if (OcrTextLayerWidget* layer = anotherWindowLayer()) {
        layer->reset();
        layer->setVisible(false);
    }
}

// ---- usage reports ----------------------------------------------------------

void OcrTextLayerWidget::report(const QVariantMap& map)
{
    emit sendInfo(kReportCategory, map);
}

void OcrTextLayerWidget::_onTextMode()
{
    textModeOn = !textModeOn;
    QVariantMap map;
    map.insert(QStringLiteral("action"), QStringLiteral("click"));
    map.insert(QStringLiteral("item"),
               textModeOn ? QStringLiteral("textmode_on") : QStringLiteral("textmode_off"));
    PictureAdmission::addImageInfo(attachedPath, map, admissionRules.autoTransform);
    report(map);
    update();
}

// ---- display updates --------------------------------------------------------

void OcrTextLayerWidget::updateScaleRatio(double r)
{
    // A ratio that is not a positive number would be divided by at the next
    // call and wreck the selection: ignore it.
    if (!std::isfinite(r) || r <= 0)
        return;
    if (ocrLogic) {
        // A ratio whose scaled size or positions an int cannot hold would
        // overflow on the way: ignore it like any other unusable ratio.
        const QSize raw = property("raw_size").toSize();
        const double f = r / scaleRatio;
        const QRectF b = QRectF(ocrBtnRect) | selection.area();
        if (!fitsInt(r * raw.width()) || !fitsInt(r * raw.height()) || !fitsInt(f * b.left())
            || !fitsInt(f * b.top()) || !fitsInt(f * b.right()) || !fitsInt(f * b.bottom()))
            return;
        const QTransform t = QTransform::fromScale(r, r);
        ocrLogic->setTransform(t);
        const QTransform u = QTransform::fromScale(1 / scaleRatio, 1 / scaleRatio);
        selection.rescale(u, t);
        refreshSelection();
        resize(qRound(r * raw.width()), qRound(r * raw.height()));
        ocrBtnRect.moveTopLeft(t.map(u.map(ocrBtnRect.topLeft())));
    }
    scaleRatio = r;
    update();
}

void OcrTextLayerWidget::updatePos(const QPoint& pos, const QPoint& ocrBtnPos)
{
    move(pos);
    if (!parentWidget())
        return;
    const QPoint p = mapFromParent(ocrBtnPos);
    if (p != ocrBtnRect.topLeft() && !ocrBtnMoved) {
        ocrBtnRect.moveTopLeft(p);
        update();
    }
}

void OcrTextLayerWidget::updatePixmap(const QPixmap& pix)
{
    // What a host means by a new picture here is not settled; the test is
    // made and its outcome left unused.
    Q_UNUSED(RequestBook::isSamePicture(pix, pixmap));
}

void OcrTextLayerWidget::setPixmapShow(bool b)
{
    pixmapShow = b;
}

void OcrTextLayerWidget::setDbgPanelShow(bool b)
{
    dbgPanelShow = b;
    if (dbgToolBar) {
        dbgToolBar->setVisible(b);
        update();
    }
}

// ---- text -------------------------------------------------------------------

void OcrTextLayerWidget::refreshSelection()
{
    if (!ocrLogic)
        return;
    selection.highlight();
    showSelectionReport();
}

void OcrTextLayerWidget::clearSelection()
{
    followScrolling(false);
    selection.clear();
    refreshSelection();
    OcrTextLayerAccessible::selectionChanged(this);
    update();
}

void OcrTextLayerWidget::announceText()
{
    const QString text = getFullText();
    if (text == announcedText)
        return;
    const QString before = announcedText;
    announcedText = text;
    selection.setCaret(qMin(selection.caret(), int(text.size())));
    OcrTextLayerAccessible::textChanged(this, before, text);
}

const LayerText& OcrTextLayerWidget::layerText()
{
    const void* result = ocrLogic && requests.resultReady() ? ocrLogic->result().get() : nullptr;
    const QTransform transform = ocrLogic ? ocrLogic->currentTransform() : QTransform();
    if (!textMap || result != textMapResult || transform != textMapTransform) {
        textMap = std::make_unique<LayerText>(result ? LayerText(ocrLogic, QRectF(rect()), getFullText()) : LayerText());
        textMapResult = result;
        textMapTransform = transform;
    }
    return *textMap;
}

void OcrTextLayerWidget::moveCaret(int offset, bool extend)
{
    const LayerText& text = layerText();
    const int to = qBound(0, offset, text.size());
    const bool hadSelection = selection.hasSelection();
    int anchor = selection.hasRange() ? selection.anchorOffset() : selection.caret();
    if (hadSelection && !selection.hasRange()) {
        // A selection made on the picture is extended from its start.
        anchor = OcrTextLayerAccessible::selectedRange(this).first;
    }
    if (extend && anchor != to) {
        const int from = qMin(anchor, to);
        const int end = qMax(anchor, to);
        // Handed out without white space at its ends, as any selection.
        selection.selectRange(anchor, to, text.text().mid(from, end - from).trimmed(), text.rangeRects(from, end));
        refreshSelection();
        selectionFinished();
    } else {
        if (hadSelection || selection.hasRange()) {
            selection.clear();
            refreshSelection();
        }
        selection.setCaret(to);
        if (hadSelection)
            OcrTextLayerAccessible::selectionChanged(this);
    }
    caretShown = true;
    OcrTextLayerAccessible::caretMoved(this);
    update();
}

void OcrTextLayerWidget::selectionFinished()
{
    // A selection made on the picture puts the caret at its end.
    if (!selection.hasRange())
        selection.setCaret(OcrTextLayerAccessible::selectedRange(this).second);
    OcrTextLayerAccessible::selectionChanged(this);
    selection.offerPrimary();
}

QString OcrTextLayerWidget::getFullText()
{
    return selection.textIn(QRectF(rect()));
}

QString OcrTextLayerWidget::getSelectedText()
{
    const QString text = selection.selectedText();
    if (!text.isEmpty()) {
        QVariantMap map;
        map.insert(QStringLiteral("action"), QStringLiteral("copy"));
        map.insert(QStringLiteral("select_type"), selection.gestureName(QRectF(rect())));
        map.insert(QStringLiteral("textmode"),
                   textModeOn ? QStringLiteral("true") : QStringLiteral("false"));
        PictureAdmission::addImageInfo(attachedPath, map, admissionRules.autoTransform);
        report(map);
    }
    return text;
}

// ---- copy and its feedback --------------------------------------------------

void OcrTextLayerWidget::_onCopy()
{
    if (SelectionController::copy(getSelectedText()))
        showToast();
}

void OcrTextLayerWidget::_onCopyAll()
{
    // Pasted into a document, paragraphs stay apart.
    if (SelectionController::copy(selection.paragraphText(QRectF(rect()))))
        showToast();
}

void OcrTextLayerWidget::showToast()
{
    if (!toastEnabled || !toast)
        return;
    toast->showMessage(QStringLiteral("Copy Finished!"));
}

// ---- debug tools ------------------------------------------------------------

void OcrTextLayerWidget::_onDbgModeChanged(int s)
{
    dbgMode = s != 0;
    showSelectionReport();
    update();
}

void OcrTextLayerWidget::_onWordFrameStateChanged(int s)
{
    wordFrame = s != 0;
    update();
}

void OcrTextLayerWidget::_onParagraphFrameStateChanged(int s)
{
    paragraphFrame = s != 0;
    update();
}

void OcrTextLayerWidget::_onCompositionModeChanged(int m)
{
    compositionMode = m;
    update();
}

void OcrTextLayerWidget::_onConfChanged(int v)
{
    minConf = v;
    update();
}

void OcrTextLayerWidget::_onStayOnTopHitChanged(int s)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, s != 0);
    // Changing window flags hides a widget.
    show();
}

DbgResultPanel* OcrTextLayerWidget::resultPanel()
{
    if (!dbgResultPanel) {
        dbgResultPanel = new DbgResultPanel(this);
        dbgResultPanel->setMinimumSize(300, 800);
    }
    return dbgResultPanel;
}

void OcrTextLayerWidget::_showFullText()
{
    DbgResultPanel* panel = resultPanel();
    panel->showFullText(getFullText());
}

void OcrTextLayerWidget::showSelectionReport()
{
    if (!dbgMode)
        return;
    DbgResultPanel* panel = resultPanel();
    const QRectF selectionRect = selection.area();
    if (selectionRect.width() == 0)
        return;
    // The corners rounded, as Qt 5's QRectF::toRect does (Qt 6's rounds the
    // size instead): the report reads the same whichever Qt the host has.
    const QRect r(QPoint(qRound(selectionRect.left()), qRound(selectionRect.top())),
                  QPoint(qRound(selectionRect.right()) - 1, qRound(selectionRect.bottom()) - 1));
    const QString text = getSelectedText();
    const int count = int(selection.highlight().size());
    panel->showSelection(r, count, text);
}
