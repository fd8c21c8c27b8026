#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

// The scroll area's widget: the picture at the zoom, centred when it is
// smaller than the view. The text layer is attached to this widget.
class PictureCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return shown; }
    bool hasPicture() const { return !shown.isNull(); }
    void setZoom(double zoom);
    double zoom() const { return ratio; }
    // The picture's size at the zoom, rounded as the layer rounds its size.
    QSize scaledSize() const;
    // Where the picture lies in this widget.
    QRect pictureRect() const;
    // Text shown while there is no picture.
    void setPlaceholder(const QString& text);

signals:
    // The picture moved within the widget (resize or zoom).
    void pictureMoved();
    // Ctrl+wheel: steps of 1/8 degree, as QWheelEvent counts them, at pos.
    void zoomWheel(int angleDelta, const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPixmap shown;
    double ratio = 1.0;
    QString placeholder;
};
