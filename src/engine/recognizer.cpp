/*
 * Gives every recogniser a do-nothing default for the advance notice, and ranks pieces by area as
 * indices, leaving the list itself alone.
 */
#include "engine/recognizer.h"

#include <algorithm>

namespace lumaread {

Recognizer::~Recognizer() = default;

void Recognizer::expect(const RecognizerJob&, int) {}

QList<int> Recognizer::largestFirst(const QList<QImage>& pieces)
{
    QList<int> order;
    for (int i = 0; i < pieces.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&pieces](int a, int b) {
        // Areas are multiplied in 64 bits, as int could overflow.
        return qint64(pieces.at(a).width()) * pieces.at(a).height()
               > qint64(pieces.at(b).width()) * pieces.at(b).height();
    });
    return order;
}

} // namespace lumaread
