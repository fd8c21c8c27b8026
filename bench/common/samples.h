#pragma once

#include <QString>
#include <QVector>

// Measured values of one figure, and the line that prints it.
class Samples
{
public:
    void add(double v) { values.append(v); }
    int count() const { return values.size(); }
    bool isEmpty() const { return values.isEmpty(); }
    double median() const { return percentile(50); }
    // Nearest-rank percentile, p in [0, 100].
    double percentile(double p) const;
    double min() const;
    double max() const;
    const QVector<double>& all() const { return values; }

private:
    QVector<double> values;
};

// One line per figure: name, median, min, max, unit and, where there is a
// reference, "ratio=R (vs REF)". Every benchmark prints through these so that
// bench/run.sh shows one table.
void printFigure(const QString& name, const Samples& samples, const QString& unit,
                 const QString& ratio = QString());
void printValue(const QString& name, double value, const QString& unit,
                const QString& ratio = QString());
// A whole number (a count, or 1/0 for yes/no) in the same columns.
void printCount(const QString& name, qint64 value, const QString& unit,
                const QString& note = QString());
// "ratio=0.987 (vs reference)"
QString ratioText(double ratio, const QString& reference);
// A line of context that is not a figure; run.sh passes it through.
void printNote(const QString& text);
