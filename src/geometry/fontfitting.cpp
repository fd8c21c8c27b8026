#include "geometry/fontfitting.h"

#include <QFont>
#include <QFontMetrics>

#include <cmath>

const QStringList& candidateFamilies()
{
    static const QStringList families = {
        QFont().defaultFamily(),
        QStringLiteral("Times New Roman"),
        QStringLiteral("Arial"),
        QStringLiteral("Calibri"),
        QStringLiteral("Calibri Light"),
        QStringLiteral("Cambria"),
        QStringLiteral("Arial Narrow"),
        QStringLiteral("Tahoma"),
        QStringLiteral("Comic Sans MS"),
        QStringLiteral("Century Gothic"),
        QStringLiteral("Verdana"),
        QStringLiteral("Bookman Old Style"),
        QStringLiteral("Bahnschrift"),
        QStringLiteral("Agency FB"),
        QStringLiteral("Courier New"),
        QStringLiteral("Georgia"),
        QStringLiteral("SimSun"),
        QStringLiteral("Bahnschrift SemiBold"),
        QStringLiteral("Bahnschrift Condensed"),
        QStringLiteral("Trebuchet MS"),
    };
    return families;
}

QString fitFontFamily(const QString& text, const QRectF& box)
{
    int best = 10000;
    QString chosen;
    for (const QString& family : candidateFamilies()) {
        QFont font(family, -1, -1, false);
        font.setPixelSize(int(box.height()));
        const int advance = QFontMetrics(font).horizontalAdvance(text);
        const int difference = int(std::abs(advance - box.width()));
        if (best >= difference) {
            chosen = family;
            best = difference;
        }
    }
    return chosen;
}

QString partialText(const QString& text, const QRectF& box, const QRectF& clip)
{
    if (clip.left() == box.left() || clip.right() == box.right())
        return text;
    if (box.left() >= clip.left() && box.right() <= clip.right())
        return text;

    QFont font;
    font.setFamily(fitFontFamily(text, box));
    font.setPixelSize(int(box.height()));
    const QFontMetrics metrics(font);

    QString result;
    int x = int(box.left());
    for (const QChar c : text) {
        QRectF cell = box;
        cell.setLeft(x);
        x = int(font.letterSpacing() + x) + metrics.horizontalAdvance(c);
        cell.setRight(x);
        if (clip.intersects(cell))
            result.append(c);
    }
    return result;
}
