/*
 * Keeps the longest gap between clock readings, from start through each timeout to stop.
 */
#include "stallwatch.h"

#include "benchsupport.h"

StallWatch::StallWatch(QObject* parent)
    : QObject(parent)
{
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &StallWatch::onTick);
}

void StallWatch::start()
{
    longestNs = 0;
    tickCount = 0;
    lastNs = bench::nowNs();
    timer.start();
}

void StallWatch::stop()
{
    timer.stop();
    // Closes the last gap, so a stall running up to the stop counts.
    onTick();
}

void StallWatch::onTick()
{
    const qint64 now = bench::nowNs();
    longestNs = qMax(longestNs, now - lastNs);
    lastNs = now;
    ++tickCount;
}
