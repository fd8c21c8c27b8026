/*
 * Keeps measured doubles and turns them into rows of one fixed-width table. Order statistics come
 * from a sorted copy, so the values stay in the order they were added. An empty set yields NaN,
 * which shows as "-" in the table. Figures, single values and counts all end in printLine(), which
 * lines up the columns.
 */
#include "samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double Samples::percentile(double p) const
{
    if (values.isEmpty())
        return qQNaN();
    QVector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Handles the top end apart, so a p above 100 cannot give a rank past the last value.
    if (p >= 100)
        return sorted.last();
    // For the median of an even count, the mean of the two middle values.
    if (p == 50 && sorted.size() % 2 == 0)
        return (sorted.at(sorted.size() / 2 - 1) + sorted.at(sorted.size() / 2)) / 2;
    // With 7 values, p = 90 gives ceil(6.3) = 7, the largest; p = 0 gives rank 0, which is raised
    // to 1, the smallest.
    const int rank = qMax(1, int(std::ceil(p / 100.0 * sorted.size())));
    return sorted.at(rank - 1);
}

double Samples::min() const
{
    return values.isEmpty() ? qQNaN() : *std::min_element(values.begin(), values.end());
}

double Samples::max() const
{
    return values.isEmpty() ? qQNaN() : *std::max_element(values.begin(), values.end());
}

namespace {

QString number(double v)
{
    if (std::isnan(v))
        return QStringLiteral("-");
    const double a = std::fabs(v);
    // Fewer decimals as values grow: 0.5 becomes 0.500, 12.5 becomes 12.50, 250 becomes 250.0.
    const int decimals = a >= 1000 ? 0 : a >= 100 ? 1 : a >= 10 ? 2 : 3;
    return QString::number(v, 'f', decimals);
}

void printLine(const QString& name, const QString& median, const QString& min,
               const QString& max, const QString& unit, const QString& ratio)
{
    QString line = QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(name, -52)
                       .arg(median, 10)
                       .arg(min, 10)
                       .arg(max, 10)
                       .arg(unit, -3);
    if (!ratio.isEmpty())
        line += QLatin1Char(' ') + ratio;
    std::printf("%s\n", qPrintable(line));
    // A piped stdout is buffered in blocks; flushing shows each row as soon as it is measured.
    std::fflush(stdout);
}

} // namespace

void printFigure(const QString& name, const Samples& samples, const QString& unit,
                 const QString& ratio)
{
    printLine(name, number(samples.median()), number(samples.min()), number(samples.max()), unit,
              ratio);
}

void printCount(const QString& name, qint64 value, const QString& unit, const QString& note)
{
    // Goes round number(), which would show a count of 5 as 5.000.
    const QString n = QString::number(value);
    printLine(name, n, n, n, unit, note);
}

void printValue(const QString& name, double value, const QString& unit, const QString& ratio)
{
    Samples one;
    one.add(value);
    printFigure(name, one, unit, ratio);
}

QString ratioText(double ratio, const QString& reference)
{
    return QStringLiteral("ratio=%1 (vs %2)").arg(QString::number(ratio, 'f', 3), reference);
}

void printNote(const QString& text)
{
    std::printf("# %s\n", qPrintable(text));
    std::fflush(stdout);
}
