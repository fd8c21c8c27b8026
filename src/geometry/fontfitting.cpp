#include "geometry/fontfitting.h"

#include <QFont>
#include <QFontMetrics>
#include <QVector>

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
        if (int(box.height()) > 0)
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
    // Below one pixel the size truncates to 0, which a font does not take:
    // it keeps its default size (asking would only warn).
    if (int(box.height()) > 0)
        font.setPixelSize(int(box.height()));
    const QFontMetrics metrics(font);

    // The fitted font gives the characters' proportions, the word's box their
    // extent: the cells are the advances scaled to span the box exactly, so
    // the estimate neither ends short of the box nor runs past it, at any
    // display scale.
    QVector<int> advanceBefore(text.size() + 1, 0);
    for (int k = 0; k < text.size(); ++k)
        advanceBefore[k + 1] = advanceBefore[k] + metrics.horizontalAdvance(text.at(k));
    const int total = advanceBefore.last();
    // Nothing but zero-width characters: laid out from the box's left edge
    // by their advances, every cell has no width and no character is taken.
    if (total == 0)
        return QString();

    QString result;
    for (int k = 0; k < text.size(); ++k) {
        QRectF cell = box;
        // width * A / total rather than A * (width / total): exact whenever
        // the edge is, and the last edge is the box's own.
        cell.setLeft(box.left() + box.width() * advanceBefore[k] / total);
        if (k + 1 < text.size())
            cell.setRight(box.left() + box.width() * advanceBefore[k + 1] / total);
        else
            cell.setRight(box.right());
        if (clip.intersects(cell))
            result.append(text.at(k));
    }
    return result;
}
