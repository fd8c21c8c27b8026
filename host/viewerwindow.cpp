#include "viewerwindow.h"

#include "modulelayer.h"
#include "picturecanvas.h"
#include "recognition.h"
#include "usagereport.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <iterator>

namespace {

// The zoom steps of Ctrl++ and Ctrl+-, and the range of any zoom.
const double kZoomSteps[] = {0.1, 0.125, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 1.0,
                             1.25, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0};
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 16.0;

QString zoomText(double ratio)
{
    return QStringLiteral("%1 %").arg(qRound(ratio * 100));
}

} // namespace

ViewerWindow::ViewerWindow(ModuleLayer* layer, QWidget* parent)
    : QMainWindow(parent)
    , layer(layer)
    , recognising(layer->recognition())
{
    setWindowTitle(tr("lumaread viewer"));
    setAcceptDrops(true);
    resize(1000, 750);

    scroll = new QScrollArea(this);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setBackgroundRole(QPalette::Dark);
    // The canvas is sized here, not by the scroll area, so that its size is
    // known at once after a zoom and the layer can follow without delay.
    scroll->setWidgetResizable(false);
    pictureCanvas = new PictureCanvas;
    scroll->setWidget(pictureCanvas);
    scroll->viewport()->installEventFilter(this);
    setCentralWidget(scroll);

    QString placeholder = tr("Open a picture with Ctrl+O, or drop one here.");
    if (!layer->isLoaded())
        placeholder += QStringLiteral("\n\n") + layer->errorString();
    pictureCanvas->setPlaceholder(placeholder);

    statusLabel = new QLabel(this);
    busyBar = new QProgressBar(this);
    busyBar->setRange(0, 0); // no end known: a busy indicator
    busyBar->setMaximumWidth(120);
    busyBar->setMaximumHeight(16);
    busyBar->setTextVisible(false);
    busyBar->hide();
    zoomLabel = new QLabel(this);
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(busyBar);
    statusBar()->addPermanentWidget(zoomLabel);
    if (!layer->isLoaded())
        statusLabel->setText(tr("Text recognition unavailable: %1").arg(layer->errorString()));

    buildActions();

    connect(pictureCanvas, &PictureCanvas::pictureMoved, this, &ViewerWindow::placeLayer);
    connect(pictureCanvas, &PictureCanvas::zoomWheel, this, [this](int delta, const QPoint& pos) {
        // One step per notch of a wheel (120); touch pads send less at a
        // time, and their small turns add up to a step.
        wheelTurn += delta;
        const int steps = wheelTurn / 120;
        wheelTurn -= steps * 120;
        zoomBy(steps, pictureCanvas->mapToParent(pos));
    });
    connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ViewerWindow::placeLayer);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ViewerWindow::placeLayer);
    connect(recognising, &Recognition::finished, this, &ViewerWindow::showOutcome);
    connect(layer, &ModuleLayer::reported, this, &ViewerWindow::onReport);
    // The click report that follows confirms the state; flip at once so the
    // tool-bar button mirrors the layer's button without waiting for it.
    connect(layer, &ModuleLayer::ocrButtonClicked, this,
            [this] { textModeAction->setChecked(!textModeAction->isChecked()); });

    zoomLabel->setText(zoomText(1.0));
    updateActions();
}

ViewerWindow::~ViewerWindow()
{
    recognising->stop();
    layer->release();
}

void ViewerWindow::buildActions()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QMenu* view = menuBar()->addMenu(tr("&View"));
    QToolBar* tools = addToolBar(tr("Tools"));
    tools->setObjectName(QStringLiteral("tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto make = [this](const QString& name, const QString& text, const QList<QKeySequence>& keys) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        // A standard key may already be among the others on some platforms;
        // the same key twice on one action would be ambiguous.
        QList<QKeySequence> unique;
        for (const QKeySequence& key : keys) {
            if (!key.isEmpty() && !unique.contains(key))
                unique << key;
        }
        action->setShortcuts(unique);
        addAction(action);
        return action;
    };

    openAction = make(QStringLiteral("openAction"), tr("&Open…"),
                      QKeySequence::keyBindings(QKeySequence::Open) << QKeySequence(Qt::CTRL | Qt::Key_O));
    openAction->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(openAction, &QAction::triggered, this, &ViewerWindow::chooseFile);
    closeAction = make(QStringLiteral("closeAction"), tr("&Close Picture"),
                       QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeAction, &QAction::triggered, this, &ViewerWindow::closePicture);
    previousAction = make(QStringLiteral("previousAction"), tr("&Previous Picture"),
                          {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_PageUp)});
    previousAction->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(previousAction, &QAction::triggered, this, &ViewerWindow::showPrevious);
    nextAction = make(QStringLiteral("nextAction"), tr("&Next Picture"),
                      {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_PageDown)});
    nextAction->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    connect(nextAction, &QAction::triggered, this, &ViewerWindow::showNext);
    QAction* quit = make(QStringLiteral("quitAction"), tr("&Quit"),
                       QKeySequence::keyBindings(QKeySequence::Quit) << QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addActions({openAction, closeAction});
    file->addSeparator();
    file->addActions({previousAction, nextAction});
    file->addSeparator();
    file->addAction(quit);

    // Ctrl+C and Ctrl+A belong to the layer: it grabs them for the whole
    // window. Giving the same keys to these actions would make both
    // ambiguous, so the menu only names the keys, after a tab, and the
    // actions call the layer when chosen from the menu.
    copyAction = make(QStringLiteral("copyAction"), tr("&Copy") + QStringLiteral("\tCtrl+C"), {});
    connect(copyAction, &QAction::triggered, layer, &ModuleLayer::copy);
    selectAllAction = make(QStringLiteral("selectAllAction"),
                           tr("Select &All") + QStringLiteral("\tCtrl+A"), {});
    connect(selectAllAction, &QAction::triggered, layer, &ModuleLayer::selectAll);
    copyAllAction = make(QStringLiteral("copyAllAction"), tr("Copy All &Text"),
                         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    connect(copyAllAction, &QAction::triggered, layer, &ModuleLayer::copyAll);
    edit->addActions({copyAction, selectAllAction, copyAllAction});

    zoomInAction = make(QStringLiteral("zoomInAction"), tr("Zoom &In"),
                        QKeySequence::keyBindings(QKeySequence::ZoomIn)
                            << QKeySequence(Qt::CTRL | Qt::Key_Plus) << QKeySequence(Qt::CTRL | Qt::Key_Equal));
    connect(zoomInAction, &QAction::triggered, this, &ViewerWindow::zoomIn);
    zoomOutAction = make(QStringLiteral("zoomOutAction"), tr("Zoom &Out"),
                         QKeySequence::keyBindings(QKeySequence::ZoomOut) << QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(zoomOutAction, &QAction::triggered, this, &ViewerWindow::zoomOut);
    actualSizeAction = make(QStringLiteral("actualSizeAction"), tr("&Actual Size"),
                            {QKeySequence(Qt::CTRL | Qt::Key_0)});
    connect(actualSizeAction, &QAction::triggered, this, &ViewerWindow::actualSize);
    fitAction = make(QStringLiteral("fitAction"), tr("&Fit to Window"), {QKeySequence(Qt::Key_F)});
    fitAction->setCheckable(true);
    connect(fitAction, &QAction::toggled, this, &ViewerWindow::setFitToWindow);
    // Mirrors the OCR button the layer draws on the picture.
    textModeAction = make(QStringLiteral("textModeAction"), tr("&Text Mode"), {});
    textModeAction->setCheckable(true);
    textModeAction->setToolTip(tr("Shade the picture and bring out its text (the OCR button)"));
    connect(textModeAction, &QAction::triggered, layer, &ModuleLayer::toggleTextMode);
    view->addActions({zoomInAction, zoomOutAction, actualSizeAction, fitAction});
    view->addSeparator();
    view->addAction(textModeAction);

    tools->addActions({openAction, previousAction, nextAction});
    tools->addSeparator();
    tools->addActions({zoomOutAction, zoomInAction, actualSizeAction, fitAction});
    tools->addSeparator();
    tools->addAction(textModeAction);
}

// ---- pictures ---------------------------------------------------------------

void ViewerWindow::chooseFile()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString start = currentPath().isEmpty() ? QString() : QFileInfo(currentPath()).absolutePath();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Picture"), start,
        tr("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
    if (!path.isEmpty())
        openPicture(path);
}

bool ViewerWindow::openPicture(const QString& path)
{
    closePicture();
    const QFileInfo info(path);
    // Loaded the way the layer loads it, so that both share one cached copy.
    const QPixmap picture(path);
    if (picture.isNull()) {
        statusLabel->setText(info.exists() ? tr("Cannot open %1: not a picture this viewer can read")
                                                 .arg(info.fileName())
                                           : tr("Cannot open %1: no such file").arg(path));
        return false;
    }

    folder.setCurrent(path);
    setWindowTitle(tr("%1 – lumaread viewer").arg(info.fileName()));
    pictureCanvas->setPicture(picture);
    const double ratio = fitMode ? fitZoom() : 1.0;
    pictureCanvas->setZoom(ratio);
    zoomLabel->setText(zoomText(ratio));
    layoutCanvas();
    scroll->horizontalScrollBar()->setValue(0);
    scroll->verticalScrollBar()->setValue(0);

    // The viewer draws the picture; the layer only adds the text on top.
    layer->setPixmapShow(false);
    recognising->start(pictureCanvas, info.absoluteFilePath(), pictureCanvas->pictureRect().topLeft());
    layer->updateScaleRatio(ratio);
    placeLayer();
    showOutcome();
    return true;
}

void ViewerWindow::closePicture()
{
    recognising->stop();
    pictureCanvas->setPicture(QPixmap());
    layoutCanvas();
    textModeAction->setChecked(false);
    setWindowTitle(tr("lumaread viewer"));
    showOutcome();
}

void ViewerWindow::showPrevious()
{
    const QString path = folder.previous();
    if (path.isEmpty())
        showNote(tr("This is the first picture of the folder"));
    else
        openPicture(path);
}

void ViewerWindow::showNext()
{
    const QString path = folder.next();
    if (path.isEmpty())
        showNote(tr("This is the last picture of the folder"));
    else
        openPicture(path);
}

QString ViewerWindow::currentPath() const
{
    return pictureCanvas->hasPicture() ? folder.current() : QString();
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    openPicture(urls.first().toLocalFile());
}

// ---- zoom and layout --------------------------------------------------------

double ViewerWindow::zoom() const
{
    return pictureCanvas->zoom();
}

void ViewerWindow::setZoom(double ratio)
{
    fitAction->setChecked(false);
    applyZoom(ratio, QPoint(scroll->viewport()->width() / 2, scroll->viewport()->height() / 2));
}

void ViewerWindow::zoomIn()
{
    zoomBy(1, QPoint(scroll->viewport()->width() / 2, scroll->viewport()->height() / 2));
}

void ViewerWindow::zoomOut()
{
    zoomBy(-1, QPoint(scroll->viewport()->width() / 2, scroll->viewport()->height() / 2));
}

void ViewerWindow::actualSize()
{
    setZoom(1.0);
}

void ViewerWindow::setFitToWindow(bool fit)
{
    fitMode = fit;
    fitAction->setChecked(fit);
    if (fit && pictureCanvas->hasPicture())
        applyZoom(fitZoom(), QPoint(0, 0));
}

void ViewerWindow::zoomBy(int steps, const QPoint& anchor)
{
    if (!pictureCanvas->hasPicture() || steps == 0)
        return;
    // The next step of the ladder beyond the current zoom, whatever it is
    // (fit to window gives zooms between the steps).
    const double current = zoom();
    double target = current;
    if (steps > 0) {
        for (int i = 0; i < steps; ++i) {
            for (double step : kZoomSteps) {
                if (step > target * 1.001) {
                    target = step;
                    break;
                }
            }
        }
    } else {
        for (int i = 0; i < -steps; ++i) {
            for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
                if (*it < target / 1.001) {
                    target = *it;
                    break;
                }
            }
        }
    }
    fitAction->setChecked(false);
    applyZoom(target, anchor);
}

void ViewerWindow::applyZoom(double ratio, const QPoint& anchor)
{
    ratio = qBound(kMinZoom, ratio, kMaxZoom);
    if (!pictureCanvas->hasPicture()) {
        pictureCanvas->setZoom(ratio);
        zoomLabel->setText(zoomText(ratio));
        return;
    }
    // Keep the picture's point under anchor (in the viewport) where it is.
    const double old = zoom();
    const QPointF onCanvas = pictureCanvas->mapFromParent(anchor);
    const QPointF onPicture = (onCanvas - pictureCanvas->pictureRect().topLeft()) / old;

    pictureCanvas->setZoom(ratio);
    layoutCanvas();
    layer->updateScaleRatio(ratio);
    const QPointF target = pictureCanvas->pictureRect().topLeft() + onPicture * ratio;
    scroll->horizontalScrollBar()->setValue(qRound(target.x() - anchor.x()));
    scroll->verticalScrollBar()->setValue(qRound(target.y() - anchor.y()));
    placeLayer();
    zoomLabel->setText(zoomText(ratio));
}

double ViewerWindow::fitZoom() const
{
    const QSize picture = pictureCanvas->picture().size();
    if (picture.isEmpty())
        return 1.0;
    const QSize room = scroll->maximumViewportSize();
    return qMin(double(room.width()) / picture.width(), double(room.height()) / picture.height());
}

void ViewerWindow::layoutCanvas()
{
    pictureCanvas->resize(pictureCanvas->scaledSize().expandedTo(scroll->viewport()->size()));
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll->viewport() && event->type() == QEvent::Resize) {
        if (fitMode && pictureCanvas->hasPicture())
            applyZoom(fitZoom(), QPoint(0, 0));
        else
            layoutCanvas();
    }
    return QMainWindow::eventFilter(watched, event);
}

void ViewerWindow::placeLayer()
{
    if (!pictureCanvas->hasPicture())
        return;
    const QRect picture = pictureCanvas->pictureRect();
    // The part of the picture in view, in the canvas's coordinates.
    const QRect inView =
        QRect(pictureCanvas->mapFromParent(QPoint(0, 0)), scroll->viewport()->size()) & picture;
    const int size = ModuleLayer::ocrButtonSize(pictureCanvas);
    const int margin = size / 4;
    QPoint button(inView.right() + 1 - size - margin, inView.top() + margin);
    button.setX(qMax(button.x(), picture.left()));
    button.setY(qMax(button.y(), picture.top()));
    buttonPos = button;
    layer->updatePos(picture.topLeft(), button);
}

// ---- outcome ----------------------------------------------------------------

QString ViewerWindow::statusText() const
{
    return statusLabel->text();
}

bool ViewerWindow::isBusy() const
{
    return !busyBar->isHidden();
}

void ViewerWindow::showOutcome()
{
    if (recognising->outcome() != Recognition::Outcome::None || layer->isLoaded())
        statusLabel->setText(recognising->summary());
    busyBar->setVisible(recognising->isRunning());
    updateActions();
}

void ViewerWindow::showNote(const QString& text)
{
    statusBar()->showMessage(text, 2500);
}

void ViewerWindow::onReport(const UsageReport& report)
{
    if (report.action() == QLatin1String("click"))
        textModeAction->setChecked(report.value(QStringLiteral("item")) == QLatin1String("textmode_on"));
}

void ViewerWindow::updateActions()
{
    const bool hasPicture = pictureCanvas->hasPicture();
    const bool hasText = recognising->outcome() == Recognition::Outcome::Text;
    closeAction->setEnabled(hasPicture);
    previousAction->setEnabled(hasPicture);
    nextAction->setEnabled(hasPicture);
    copyAction->setEnabled(hasText);
    selectAllAction->setEnabled(hasText);
    copyAllAction->setEnabled(hasText);
    textModeAction->setEnabled(hasText);
    zoomInAction->setEnabled(hasPicture);
    zoomOutAction->setEnabled(hasPicture);
    actualSizeAction->setEnabled(hasPicture);
}
