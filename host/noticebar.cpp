#include "noticebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

// Room around the bar inside the picture area, in pixels.
constexpr int kMargin = 8;

} // namespace

NoticeBar::NoticeBar(QWidget* parent)
    : QFrame(parent)
    , label(new QLabel(this))
    , closeButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("noticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Dark red with white text: read at a glance over any picture.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x8b, 0x1a, 0x1a));
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    // Its own roles: a widget takes its parent's otherwise, and the picture
    // area's is the dark grey around the picture.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);

    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &QToolButton::clicked, this, [this] {
        hide();
        emit dismissed();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->addWidget(label, 1);
    row->addWidget(closeButton, 0, Qt::AlignTop);
    hide();
}

void NoticeBar::showNotice(const QString& text)
{
    label->setText(text);
    if (text.isEmpty()) {
        hide();
        return;
    }
    show();
    raise();
    if (parentWidget())
        placeIn(parentWidget()->rect());
}

QString NoticeBar::text() const
{
    return isHidden() ? QString() : label->text();
}

void NoticeBar::placeIn(const QRect& area)
{
    const int width = qMax(0, area.width() - 2 * kMargin);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : sizeHint().height();
    setGeometry(area.left() + kMargin, area.top() + kMargin, width, height);
}
