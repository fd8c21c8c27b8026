#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The recognitions a soak run has started through attach, in order, and the
// result reports that came back for them. The worker takes requests first in,
// first out and may drop one that is still waiting when a newer one comes, so
// a report for a start means that every earlier start still open was
// dropped; the latest start must always report.
class SoakLedger
{
public:
    enum class State { Open, Reported, Dropped };
    struct Start
    {
        QString path;
        State state = State::Open;
        QString status;
        // A re-attach of the same picture joined this start while the
        // layer still held the entry of an older, unreported start of it.
        bool ambiguousJoin = false;
    };

    void started(const QString& path);
    // The same picture attached again while its latest start is open: the
    // layer joins one of the entries it holds for the picture, the first in
    // key order, which need not be the latest one.
    void joined();
    // A result report for the picture at path (found from its image-info
    // keys; empty when it had none). Returns false, with why set, when no
    // open start can have sent it; superseded tells whether a newer start
    // had been made before the report came.
    bool reported(const QString& path, const QString& status, bool* superseded, QString* why);

    // The path of the latest start, empty before the first.
    QString latestPath() const;
    bool latestReported() const;
    bool latestJoinAmbiguous() const;
    QString latestStatus() const;
    // Whether path has a start that may still report: starting it again
    // would make its reports ambiguous.
    bool hasOpenStart(const QString& path) const;

    int startCount() const { return starts.size(); }
    int count(State state) const;

private:
    QList<Start> starts;
    // Entries the layer still holds per picture: one per start, all gone
    // with the first report for the picture.
    QMap<QString, int> entries;
};
