#include "viewerwindow.h"

#include "dragscroller.h"
#include "formatplugins.h"
#include "shownpicture.h"

#include "modulelayer.h"
#include "noticebar.h"
#include "picturecanvas.h"
#include "recognition.h"
#include "tesseractlanguages.h"
#include "usagereport.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <iterator>
#include <memory>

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

// Where the viewer keeps what it remembers between sessions: the languages.
std::unique_ptr<QSettings> viewerSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("lumaread"), QStringLiteral("lumaread-viewer"));
}

const QString kLanguagesKey = QStringLiteral("languages");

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
    // What a screen reader says when the view takes the focus; Tab goes on
    // to the text layer over the picture.
    scroll->setAccessibleName(tr("Picture"));
    scroll->setAccessibleDescription(tr("The picture shown. Tab reaches its text."));
    pictureCanvas->setAccessibleName(tr("Picture"));
    scroll->viewport()->installEventFilter(this);
    // A selection dragged past the view's edge scrolls the picture.
    dragScroller = new DragScroller(scroll);
    setCentralWidget(scroll);
    // Over the picture, not scrolled with it.
    notice = new NoticeBar(scroll->viewport());
    connect(notice, &NoticeBar::dismissed, this, [this] {
        languageHint.clear();
        problemNotice.clear();
    });
    pictureCanvas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pictureCanvas, &QWidget::customContextMenuRequested, this, &ViewerWindow::showContextMenu);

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

    const QStringList saved = viewerSettings()->value(kLanguagesKey).toStringList();
    if (!saved.isEmpty())
        layer->setLanguages(saved);
    languageList = new TesseractLanguages(this);
    buildActions();
    connect(languageList, &TesseractLanguages::finished, this, &ViewerWindow::fillLanguageMenu);
    if (layer->isLoaded())
        languageList->lookUp(layer->tesseractPath());
    fillLanguageMenu();
    // The layer started from the desktop's languages and some are not
    // installed: it reads English, and says which package would help.
    if (!layer->missingLanguages().isEmpty())
        showLanguageHint(TesseractLanguages::missingNote(layer->missingLanguages()));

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
    connect(layer, &ModuleLayer::copied, this, [this](int words) {
        showNote(words == 1 ? tr("Copied 1 word") : tr("Copied %1 words").arg(words));
    });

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
    languageMenu = menuBar()->addMenu(tr("&Language"));
    languageMenu->setObjectName(QStringLiteral("languageMenu"));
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
    // Left and Right are the text layer's while it has the focus (its caret
    // moves through the words); Page Up/Down and Alt+Left/Right, as in
    // browsers, step through the pictures from anywhere.
    previousAction = make(QStringLiteral("previousAction"), tr("&Previous Picture"),
                          {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_PageUp),
                           QKeySequence(Qt::ALT | Qt::Key_Left)});
    previousAction->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(previousAction, &QAction::triggered, this, &ViewerWindow::showPrevious);
    nextAction = make(QStringLiteral("nextAction"), tr("&Next Picture"),
                      {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_PageDown),
                       QKeySequence(Qt::ALT | Qt::Key_Right)});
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
    connect(copyAction, &QAction::triggered, this, [this] {
        if (!layer->copy())
            showNote(tr("Nothing is selected: drag across the text, double-click a word or press Ctrl+A"));
    });
    selectAllAction = make(QStringLiteral("selectAllAction"),
                           tr("Select &All") + QStringLiteral("\tCtrl+A"), {});
    connect(selectAllAction, &QAction::triggered, layer, &ModuleLayer::selectAll);
    copyAllAction = make(QStringLiteral("copyAllAction"), tr("Copy All &Text"),
                         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    connect(copyAllAction, &QAction::triggered, layer, &ModuleLayer::copyAll);
    // The layer takes Escape itself while it has the keyboard and something
    // is selected; this reaches it from anywhere else in the window.
    clearSelectionAction = make(QStringLiteral("clearSelectionAction"), tr("Clear &Selection"),
                                {QKeySequence(Qt::Key_Escape)});
    connect(clearSelectionAction, &QAction::triggered, layer, &ModuleLayer::clearSelection);
    edit->addActions({copyAction, selectAllAction, copyAllAction, clearSelectionAction});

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

QString ViewerWindow::openFilter()
{
    // What the layer reads text in: every format Qt reads, but GIF, which
    // the layer turns away.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        if (format.toLower() != "gif")
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return tr("Pictures (%1)").arg(patterns.join(QLatin1Char(' ')));
}

void ViewerWindow::chooseFile()
{
    const QString start = folder.current().isEmpty() ? QString() : QFileInfo(folder.current()).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Picture"), start, openFilter());
    if (!path.isEmpty())
        openPicture(path);
}

bool ViewerWindow::openPicture(const QString& path)
{
    closePicture();
    const QFileInfo info(path);
    // Stepping on from here works whatever the file turns out to be.
    if (info.absoluteDir().exists())
        folder.setCurrent(path);
    // Upright, as the layer is told to read it; a picture without an EXIF
    // orientation is loaded the way the layer loads it, so that both share
    // one cached copy. Only a regular file is opened (opening a FIFO waits
    // for a writer). One whose header claims more pixels than the viewer
    // reads is not decoded at all: the file may be small and the picture
    // gigabytes.
    const QSize stored = info.isFile() ? shownpicture::size(path) : QSize();
    const bool tooLarge = shownpicture::isTooLarge(stored);
    const QPixmap picture = info.isFile() && !tooLarge ? shownpicture::load(path) : QPixmap();
    if (picture.isNull()) {
        const QString hint = info.isFile() && !tooLarge ? FormatPlugins::missingPluginHint(path) : QString();
        const QString problem = !info.exists() ? tr("Cannot open %1: no such file").arg(path)
            : !info.isFile()                   ? tr("Cannot open %1: not a regular file").arg(info.fileName())
            : tooLarge                         ? tr("Cannot open %1: too large (%2 × %3 = %4 pixels; the limit is %5)")
                                         .arg(info.fileName())
                                         .arg(stored.width())
                                         .arg(stored.height())
                                         .arg(qint64(stored.width()) * stored.height())
                                         .arg(shownpicture::kMaxPixels)
            : hint.isEmpty() ? tr("Cannot open %1: not a picture this viewer can read").arg(info.fileName())
                             : tr("Cannot open %1: %2").arg(info.fileName(), hint);
        statusLabel->setText(problem);
        showProblem(problem);
        updateActions();
        return false;
    }

    setWindowTitle(tr("%1 – lumaread viewer").arg(info.fileName()));
    pictureCanvas->setPicture(picture);
    // As other viewers do: a picture larger than the view is shown whole,
    // one that fits at 100 %, picture by picture, until the user chooses
    // Fit to Window.
    if (!fitMode || autoFitted) {
        const QSize room = scroll->maximumViewportSize();
        autoFitted = picture.width() > room.width() || picture.height() > room.height();
        fitMode = autoFitted;
        const QSignalBlocker quiet(fitAction);
        fitAction->setChecked(autoFitted);
    }
    const double ratio = fitMode ? fitZoom() : 1.0;
    pictureCanvas->setZoom(ratio);
    zoomLabel->setText(zoomText(ratio));
    layoutCanvas();
    scroll->horizontalScrollBar()->setValue(0);
    scroll->verticalScrollBar()->setValue(0);

    // The viewer draws the picture; the layer only adds the text on top.
    layer->setPixmapShow(false);
    recognising->start(pictureCanvas, info.absoluteFilePath(), pictureCanvas->pictureRect().topLeft());
    dragScroller->watch(layer->widget());
    layer->updateScaleRatio(ratio);
    placeLayer();
    showOutcome();
    return true;
}

bool ViewerWindow::openPictures(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    if (paths.size() > 1)
        folder.setGiven(paths);
    return openPicture(paths.first());
}

void ViewerWindow::closePicture()
{
    recognising->stop();
    showProblem(QString());
    pictureCanvas->setPicture(QPixmap());
    layoutCanvas();
    textModeAction->setChecked(false);
    setWindowTitle(tr("lumaread viewer"));
    showOutcome();
}

void ViewerWindow::showPrevious()
{
    step(-1);
}

void ViewerWindow::showNext()
{
    step(1);
}

void ViewerWindow::step(int direction)
{
    QStringList skipped;
    for (int offset = direction;; offset += direction) {
        const QString path = folder.at(offset);
        if (path.isEmpty())
            break;
        // Decoded as openPicture decodes it; the pixmap cache keeps it for
        // that. A file named like a picture may be anything. One too large
        // to decode is a picture: opened, it says so.
        if (!QFileInfo(path).isFile()
            || (!shownpicture::isTooLarge(shownpicture::size(path)) && shownpicture::load(path).isNull())) {
            skipped << QFileInfo(path).fileName();
            continue;
        }
        openPicture(path);
        if (!skipped.isEmpty())
            showNote(tr("Skipped, not a picture: %1").arg(skipped.join(QStringLiteral(", "))));
        return;
    }
    QString note = folder.isGiven()
        ? (direction < 0 ? tr("This is the first of the pictures given") : tr("This is the last of the pictures given"))
        : (direction < 0 ? tr("This is the first picture of the folder") : tr("This is the last picture of the folder"));
    if (!skipped.isEmpty())
        note += tr(" (not pictures: %1)").arg(skipped.join(QStringLiteral(", ")));
    showNote(note);
}

void ViewerWindow::recogniseAgain()
{
    if (!pictureCanvas->hasPicture())
        return;
    const QString path = QFileInfo(folder.current()).absoluteFilePath();
    recognising->stop();
    showProblem(QString());
    recognising->start(pictureCanvas, path, pictureCanvas->pictureRect().topLeft());
    layer->updateScaleRatio(zoom());
    placeLayer();
    showOutcome();
}

void ViewerWindow::useLanguages(const QStringList& codes)
{
    layer->setLanguages(codes);
    fillLanguageMenu();
    recogniseAgain();
}

void ViewerWindow::fillLanguageMenu()
{
    languageMenu->clear();
    const QStringList chosen = layer->languages();
    QStringList offered = languageList->codes();
    QStringList missing;
    for (const QString& code : chosen) {
        if (!offered.contains(code)) {
            missing << code;
            offered << code;
        }
    }
    for (const QString& code : qAsConst(offered)) {
        QString text = TesseractLanguages::displayName(code);
        if (missing.contains(code) && !languageList->isLookingUp() && languageList->error().isEmpty())
            text += tr(" – not installed");
        QAction* action = languageMenu->addAction(text);
        action->setObjectName(QStringLiteral("language_") + code);
        action->setData(code);
        action->setCheckable(true);
        action->setChecked(chosen.contains(code));
        connect(action, &QAction::triggered, this, [this, action] { languageToggled(action); });
    }
    languageMenu->addSeparator();
    QString state;
    if (languageList->isLookingUp())
        state = tr("Looking for the installed languages…");
    else if (!languageList->error().isEmpty())
        state = tr("Installed languages unknown: %1").arg(languageList->error());
    else
        state = tr("More languages: apt-get install tesseract-ocr-LANG");
    languageMenu->addAction(state)->setEnabled(false);

    // A remembered or asked-for language that is not installed fails every
    // recognition: say so once the list is in.
    if (!languageList->isLookingUp() && languageList->error().isEmpty() && !missing.isEmpty()
        && layer->isLoaded()) {
        QStringList names;
        QStringList packages;
        for (const QString& code : qAsConst(missing)) {
            names << TesseractLanguages::displayName(code);
            packages << TesseractLanguages::packageName(code);
        }
        showLanguageHint(tr("Tesseract has no language data for %1: install it with apt-get install "
                            "%2, or choose another language in the Language menu")
                             .arg(names.join(QStringLiteral(", ")), packages.join(QLatin1Char(' '))));
    }
}

void ViewerWindow::languageToggled(QAction* action)
{
    // The user chose: a hint about what was chosen before has done its part.
    languageHint.clear();
    QStringList codes;
    for (QAction* a : languageMenu->actions()) {
        if (a->isCheckable() && a->isChecked())
            codes << a->data().toString();
    }
    if (codes.isEmpty()) {
        // Text is always read in some language.
        action->setChecked(true);
        showNote(tr("At least one language is needed"));
        return;
    }
    layer->setLanguages(codes);
    viewerSettings()->setValue(kLanguagesKey, layer->languages());
    // The menu stays as it is (action is being triggered): only the marks
    // follow what the layer took.
    for (QAction* a : languageMenu->actions()) {
        if (a->isCheckable())
            a->setChecked(layer->languages().contains(a->data().toString()));
    }
    recogniseAgain();
}

void ViewerWindow::showContextMenu(const QPoint& pos)
{
    if (!pictureCanvas->hasPicture())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("contextMenu"));
    menu.addActions({copyAction, selectAllAction, copyAllAction});
    menu.exec(pictureCanvas->mapToGlobal(pos));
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
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    openPictures(paths);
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
    autoFitted = false;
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
    const double fit = qMin(double(room.width()) / picture.width(), double(room.height()) / picture.height());
    // Fitted on opening, a picture is shown smaller, never larger.
    return autoFitted ? qMin(1.0, fit) : fit;
}

void ViewerWindow::sizeForPicture(const QString& path)
{
    QImageReader reader(path);
    QSize picture = reader.size();
    if (!picture.isValid())
        return;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        picture.transpose();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // What the window takes round the view: menus, tool and status bars,
    // frame.
    if (layout())
        layout()->activate();
    const QSize chrome = size() - scroll->maximumViewportSize();
    const QSize available = screen->availableGeometry().size() - (frameGeometry().size() - geometry().size());
    resize((picture + chrome).boundedTo(available).expandedTo(QSize(480, 360)));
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
        // Scroll bars that come or go change the view without moving the
        // canvas: the OCR button must not stay under them.
        placeLayer();
        notice->placeIn(scroll->viewport()->rect());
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

QString ViewerWindow::noticeText() const
{
    return notice->text();
}

bool ViewerWindow::isBusy() const
{
    return !busyBar->isHidden();
}

void ViewerWindow::showOutcome()
{
    if (recognising->outcome() != Recognition::Outcome::None || layer->isLoaded())
        statusLabel->setText(recognising->summary());
    if (recognising->isProblem())
        showProblem(recognising->summary());
    busyBar->setVisible(recognising->isRunning());
    updateActions();
}

void ViewerWindow::showProblem(const QString& text)
{
    problemNotice = text;
    refreshNotice();
}

void ViewerWindow::showLanguageHint(const QString& text)
{
    languageHint = text;
    refreshNotice();
}

void ViewerWindow::refreshNotice()
{
    QStringList parts;
    for (const QString& part : {languageHint, problemNotice}) {
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    }
    notice->showNotice(parts.join(QLatin1Char('\n')));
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
    // Also after a file that could not be opened: step on past it.
    const bool inFolder = !folder.current().isEmpty();
    previousAction->setEnabled(inFolder);
    nextAction->setEnabled(inFolder);
    copyAction->setEnabled(hasText);
    selectAllAction->setEnabled(hasText);
    copyAllAction->setEnabled(hasText);
    clearSelectionAction->setEnabled(hasText);
    textModeAction->setEnabled(hasText);
    zoomInAction->setEnabled(hasPicture);
    zoomOutAction->setEnabled(hasPicture);
    actualSizeAction->setEnabled(hasPicture);
}
