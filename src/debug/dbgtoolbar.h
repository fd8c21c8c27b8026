#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

// A frameless strip of developer controls over the text layer: minimum
// confidence, debug mode, paragraph tint, word outlines, stay-on-top, copy,
// copy all and the selection's composition mode.
// Outside the module's namespace, as every widget the layer holds: a host
// sees their class names among its widgets, and the style sheet selects the
// tool bar by its own.
class DbgToolBar : public QDialog
{
    Q_OBJECT
public:
    explicit DbgToolBar(QWidget* parent);

signals:
    void sig_confChanged(int);
    void sig_stayOnTopHitChanged(int);
    void sig_dbgModeChanged(bool);
    void sig_copy();
    void sig_copyAll();
    void sig_wordFrameStateChanged(int);
    void sig_paragraphFrameStateChanged(int);
    void sig_compositionModeChanged(int);

private slots:
    void _onConfChanged(int);

private:
    QSlider* confSlider = nullptr;
    QCheckBox* dbgModeBox = nullptr;
    QCheckBox* wordFrameBox = nullptr;
    QCheckBox* paragraphModeBox = nullptr;
    QLabel* confLabel = nullptr;
    QComboBox* compositionBox = nullptr;
};
