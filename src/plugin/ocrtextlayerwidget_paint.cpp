// Painting of the text layer: gathers what the layer shows into a scene for
// LayerPainter.
#include "plugin/ocrtextlayerwidget.h"

#include "model/ocrlevel.h"
#include "pipeline/layertext.h"
#include "pipeline/ocrlogic.h"
#include "platform/dpiscaled.h"
#include "plugin/layerpainter.h"

#include <QPainter>

using namespace lumaread;

void OcrTextLayerWidget::paintEvent(QPaintEvent*)
{
    LayerScene scene;
    scene.bounds = rect();
    scene.picture = pixmap;
    scene.showPicture = pixmapShow;
    scene.debugFrame = dbgMode;

    scene.buttonShown = requests.resultReady()
                        && !(double(rect().height() * rect().width()) < lumaread::dpiScaled(20000.0));
    scene.buttonRect = ocrBtnRect;
    scene.buttonPressed = ocrBtnPressed;
    scene.buttonHovered = scene.buttonShown && ocrBtnRect.contains(cursorPos());
    scene.textMode = textModeOn;

    // Asked for in the order they are painted: the result's queries hand out
    // one cache.
    scene.tinted = paragraphFrame || textModeOn;
    if (scene.tinted && ocrLogic)
        scene.paragraphs = ocrLogic->rectsAtLevel(OcrLevel::Paragraph, minConf);
    scene.wordFrames = wordFrame;
    if (wordFrame && ocrLogic)
        scene.words = ocrLogic->rectsAtLevel(OcrLevel::Word, minConf);
    scene.compositionMode = compositionMode;
    scene.selection = selection.highlight();
    // A caret only where the keys go, as text views show it.
    if (caretShown && hasFocus() && requests.resultReady())
        scene.caret = layerText().caret(selection.caret());

    QPainter painter(this);
    LayerPainter::paint(painter, scene);
}
