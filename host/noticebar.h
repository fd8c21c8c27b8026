#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

// A problem told over the top of the picture area, in full and word-wrapped
// (a status bar cuts long messages off, and is easily overlooked): a
// picture turned away, a recognition that failed and why, a language that
// is not installed. Stays until the next picture or until closed; its text
// can be selected and copied.
class NoticeBar : public QFrame
{
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent);

    void showNotice(const QString& text);
    QString text() const;
    // Lays the bar over the top of area (in the parent's coordinates).
    void placeIn(const QRect& area);

signals:
    // The user closed the bar.
    void dismissed();

private:
    QLabel* label = nullptr;
    QToolButton* closeButton = nullptr;
};
