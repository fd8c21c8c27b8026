#pragma once

#include <QObject>
#include <QTimer>

// Measures how long the event loop of this thread goes without turning: a
// zero-interval timer notes the gap between two of its timeouts.
class StallWatch : public QObject
{
    Q_OBJECT
public:
    explicit StallWatch(QObject* parent = nullptr);
    void start();
    void stop();
    double longestMs() const { return longestNs / 1e6; }
    int ticks() const { return tickCount; }

private slots:
    void onTick();

private:
    QTimer timer;
    qint64 lastNs = 0;
    qint64 longestNs = 0;
    int tickCount = 0;
};
