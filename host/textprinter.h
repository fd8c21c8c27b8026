#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ModuleLayer;
class QTextStream;
class QWidget;
class Recognition;

// The headless text command: attaches each picture in turn to a hidden host
// widget, waits for its outcome and prints the layer's full text (or, with
// json, one JSON object per picture).
class TextPrinter : public QObject
{
    Q_OBJECT
public:
    // Exit statuses of run(), the worst outcome of any picture: a failed
    // recognition outranks a rejected picture, which outranks one without
    // text.
    enum Status { AllText = 0, SomeWithoutText = 1, SomeRejected = 2, SomeFailed = 3 };

    TextPrinter(ModuleLayer* layer, QTextStream& out, QTextStream& err, QObject* parent = nullptr);
    ~TextPrinter() override;

    void setJson(bool on) { json = on; }
    // How long to wait for one picture's recognition.
    void setTimeoutMs(int ms) { timeoutMs = ms; }

    // Prints the pictures and returns the exit status: AllText when every
    // picture gave text, SomeFailed when a recognition failed (Tesseract
    // could not read it, or no outcome came in time), SomeRejected when a
    // picture was turned away, else SomeWithoutText.
    int run(const QStringList& pictures);

    // Ends run() at once (a signal asked the program to end): the picture
    // under way is not printed, none after it is started.
    void interrupt();

signals:
    void interrupted();

private:
    // Waits for the outcome of the picture attached last; false on timeout.
    bool waitForOutcome();

    ModuleLayer* layer = nullptr;
    QTextStream& out;
    QTextStream& err;
    QWidget* host = nullptr;
    Recognition* recognition = nullptr;
    bool json = false;
    bool stopped = false;
    int timeoutMs = 300000;
};
