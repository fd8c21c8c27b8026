/*
 * Keeps starts in an append-only list whose tail is the latest one, plus a per-path counter used
 * only to judge joins. started() feeds both; reported() closes one start, drops older open ones
 * and clears that path's counter. The queries only read the list.
 */
#include "soakledger.h"

void SoakLedger::started(const QString& path)
{
    starts.append(Start{path, State::Open, QString(), false});
    ++entries[path];
}

void SoakLedger::joined()
{
    // The count includes the latest start itself, so starts A, A give 2 and a join is ambiguous,
    // while A, B give 1.
    if (!starts.isEmpty() && starts.last().state == State::Open && entries.value(starts.last().path) > 1)
        starts.last().ambiguousJoin = true;
}

bool SoakLedger::latestJoinAmbiguous() const
{
    return !starts.isEmpty() && starts.last().ambiguousJoin;
}

bool SoakLedger::reported(const QString& path, const QString& status, bool* superseded,
                          QString* why)
{
    if (path.isEmpty()) {
        *why = QStringLiteral("a result report without image-info keys");
        return false;
    }
    // Oldest first: of two open starts for one path, the earlier takes the report.
    for (int i = 0; i < starts.size(); ++i) {
        Start& s = starts[i];
        if (s.state != State::Open || s.path != path)
            continue;
        s.state = State::Reported;
        s.status = status;
        entries.remove(path);
        *superseded = i < starts.size() - 1;
        // With A, B, C open, a report for B drops A, leaves C open and sets superseded.
        for (int j = 0; j < i; ++j) {
            if (starts.at(j).state == State::Open)
                starts[j].state = State::Dropped;
        }
        return true;
    }
    *why = QStringLiteral("a result report for %1, which has no open recognition").arg(path);
    return false;
}

QString SoakLedger::latestPath() const
{
    return starts.isEmpty() ? QString() : starts.last().path;
}

bool SoakLedger::latestReported() const
{
    // True before the first start, when nothing is outstanding.
    return starts.isEmpty() || starts.last().state == State::Reported;
}

QString SoakLedger::latestStatus() const
{
    return starts.isEmpty() ? QString() : starts.last().status;
}

bool SoakLedger::hasOpenStart(const QString& path) const
{
    for (const Start& s : starts) {
        if (s.state == State::Open && s.path == path)
            return true;
    }
    return false;
}

int SoakLedger::count(State state) const
{
    int n = 0;
    for (const Start& s : starts) {
        if (s.state == state)
            ++n;
    }
    return n;
}
