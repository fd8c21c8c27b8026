/*
 * Builds a row of controls and passes their changes on as signals; it applies none of the settings
 * itself. Most controls are connected straight to a signal of the tool bar, while the confidence
 * slider goes through a slot that also updates the number beside it. Starting values are set in
 * the constructor, before an owner can connect, so an owner has to read the initial state from
 * here rather than wait for a signal.
 */
#include "debug/dbgtoolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {
// QPainter's composition modes are numbered 0 (SourceOver) to 34.
constexpr int kCompositionModes = 35;
} // namespace

DbgToolBar::DbgToolBar(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(this);

    confSlider = new QSlider(this);
    // Moves the slider from its default 0 to 1, before the slot is connected; the label below then
    // starts at "1".
    confSlider->setRange(1, 100);
    confSlider->setToolTip(QStringLiteral("最小置信度"));
    confSlider->setTickPosition(QSlider::TicksBothSides);
    confSlider->setTickInterval(10);
    confSlider->setOrientation(Qt::Horizontal);
    confSlider->setSingleStep(1);
    confSlider->setFixedWidth(50);
    layout->addWidget(confSlider);
    // The slot writes to confLabel, so the slider's value must not change until the label is
    // created.
    connect(confSlider, &QSlider::valueChanged, this, &DbgToolBar::_onConfChanged);

    confLabel = new QLabel(QString::number(confSlider->value()), this);
    confLabel->setFixedWidth(50);
    layout->addWidget(confLabel);
    layout->addSpacing(50);

    dbgModeBox = new QCheckBox(QStringLiteral("Debug Mode"), this);
    layout->addWidget(dbgModeBox);
    // The state arrives as 0 or 2 and is turned into a bool here; the other check boxes pass the
    // number on unchanged.
    connect(dbgModeBox, &QCheckBox::stateChanged, this,
            [this](int state) { emit sig_dbgModeChanged(state != 0); });

    paragraphModeBox = new QCheckBox(QStringLiteral("Paragraph Mode"), this);
    layout->addWidget(paragraphModeBox);
    connect(paragraphModeBox, &QCheckBox::stateChanged, this,
            &DbgToolBar::sig_paragraphFrameStateChanged);
    paragraphModeBox->setChecked(true);
    layout->addSpacing(50);

    wordFrameBox = new QCheckBox(QStringLiteral("Word Frame"), this);
    layout->addWidget(wordFrameBox);
    connect(wordFrameBox, &QCheckBox::stateChanged, this, &DbgToolBar::sig_wordFrameStateChanged);
    wordFrameBox->setChecked(false);

    auto* topWindowBox = new QCheckBox(QStringLiteral("Top Window"), this);
    layout->addWidget(topWindowBox);
    connect(topWindowBox, &QCheckBox::stateChanged, this, &DbgToolBar::sig_stayOnTopHitChanged);
    topWindowBox->setChecked(false);

    layout->addStretch();

    auto* copyButton = new QPushButton(QStringLiteral("Copy"), this);
    connect(copyButton, &QPushButton::clicked, this, &DbgToolBar::sig_copy);
    layout->addWidget(copyButton);

    auto* copyAllButton = new QPushButton(QStringLiteral("Copy All"), this);
    connect(copyAllButton, &QPushButton::clicked, this, &DbgToolBar::sig_copyAll);
    layout->addWidget(copyAllButton);

    compositionBox = new QComboBox(this);
    // Sends the item's index as the mode number, so the items must stay in numeric order without
    // gaps. Adding the first item to the empty box already selects index 0.
    connect(compositionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DbgToolBar::sig_compositionModeChanged);
    for (int mode = 0; mode < kCompositionModes; ++mode)
        compositionBox->addItem(QString::number(mode));
    compositionBox->setCurrentIndex(0);
    layout->addWidget(compositionBox);

    // The leading dot matches this exact class, so neither subclasses nor the controls inside get
    // the green background.
    setStyleSheet(QStringLiteral(".DbgToolBar{background-color:green;border:2px solid #a5a5a5;}"));
    setFocusPolicy(Qt::NoFocus);
}

void DbgToolBar::_onConfChanged(int v)
{
    // The label is updated first, so it already shows the new value when receivers of the signal
    // run.
    confLabel->setText(QString::number(v));
    emit sig_confChanged(v);
}
