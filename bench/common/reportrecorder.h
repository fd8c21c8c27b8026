#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Records the usage reports of a layer, connected by name to its sendInfo
// signal the way a host connects, with the time each one arrived.
class ReportRecorder : public QObject
{
    Q_OBJECT
public:
    struct Report
    {
        qint64 ns = 0; // bench::nowNs() at arrival
        QString category;
        QVariantMap map;
    };

    explicit ReportRecorder(QObject* layer, QObject* parent = nullptr);
    bool isConnected() const { return connected; }

    const QList<Report>& reports() const { return received; }
    int count() const { return received.size(); }
    // Reports with "action" "result", counted from the start.
    int resultCount() const;
    void clear() { received.clear(); }

    // Runs the event loop until count() reaches n, at most timeoutMs.
    bool waitForCount(int n, int timeoutMs = 120000);

signals:
    void reported();

private slots:
    void onReport(const QString& category, const QVariantMap& map);

private:
    QList<Report> received;
    bool connected = false;
};
