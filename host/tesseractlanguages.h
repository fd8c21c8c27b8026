#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// The languages a Tesseract program can read, asked of it in the background
// (tesseract --list-langs takes a tenth of a second or more), so that the
// window that offers them shows at once.
class TesseractLanguages : public QObject
{
    Q_OBJECT
public:
    explicit TesseractLanguages(QObject* parent = nullptr);
    ~TesseractLanguages() override;

    // Asks program; finished() tells when the answer is in.
    void lookUp(const QString& program);
    bool isLookingUp() const { return process != nullptr; }
    // The recognition languages found, as Tesseract names them, in its
    // order; "osd" (orientation and script detection) is not one.
    QStringList codes() const { return found; }
    // Why none could be had; empty when codes() is the answer.
    QString error() const { return problem; }

    // The codes in a listing of tesseract --list-langs.
    static QStringList parse(const QByteArray& listing);
    // "German (deu)" for a menu; the code alone when it is not a common one.
    static QString displayName(const QString& code);
    // The Debian package that brings the language: tesseract-ocr-deu.
    static QString packageName(const QString& code);
    // What to tell a user whose locale asks for these languages that are
    // not installed: that English is read, and the packages that add them.
    static QString missingNote(const QStringList& codes);

signals:
    void finished();

private:
    void done(const QString& error);

    QProcess* process = nullptr;
    QStringList found;
    QString problem;
};
