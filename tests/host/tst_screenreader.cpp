// The demo viewer as a screen reader sees it, through a real AT-SPI client
// (pyatspi) in a desktop session of the test's own (Xvfb, a private session
// bus, the accessibility bus and its registry): when the next picture is
// shown the old text is announced gone at once and the new one when its
// recognition ends, with a notification that screen readers speak; with
// the layer focused Right moves the caret by one character and leaves the
// picture alone, Shift+Right three times selects three characters, and the
// second character's box lies right of the first and is narrower than the
// line. And Orca, the screen reader, speaks all that: the text arriving,
// the character after Right, the word after Ctrl+Right, the selection after
// Shift+Right. Skipped only
// when a program of the session (or, for Orca's part, Orca) is not
// installed.
#include "common/atspisession.h"
#include "common/testsupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList kFirstPage{QStringLiteral("Evening tide comes in")};
const QStringList kSecondPage{QStringLiteral("Morning light on the harbour"),
                              QStringLiteral("seven boats are waiting")};

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textAnnouncedWhenItArrivesAndGoes();
    void caretAndKeyboardSelection();
    void characterExtents();
    void orcaSpeaksIt();

private:
    AtSpiSession session;
    QTemporaryDir pictures;
    QString firstPicture;
    QJsonObject seen;
};

void TestScreenReader::initTestCase()
{
    if (!session.start()) {
        if (session.missing())
            QSKIP(qPrintable(session.error()));
        QFAIL(qPrintable(session.error()));
    }
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Sans"), 36);
    const QString first = pictures.filePath(QStringLiteral("a-harbour.png"));
    firstPicture = first;
    QVERIFY(testsupport::drawTextPicture(kFirstPage, font).save(first));
    QVERIFY(testsupport::drawTextPicture(kSecondPage, font).save(pictures.filePath(QStringLiteral("b-tide.png"))));

    QProcessEnvironment env = session.environment();
    // The viewer remembers its languages: not in the user's settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), pictures.filePath(QStringLiteral("config")));
    const QString client = QFINDTESTDATA("tst_screenreader_client.py");
    QVERIFY(!client.isEmpty());
    const testsupport::ProgramRun run = testsupport::runProgram(
        AtSpiSession::python(), {client, testsupport::viewerProgram(), first}, env, 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
    const QList<QByteArray> lines = run.out.toUtf8().trimmed().split('\n');
    QJsonParseError error;
    seen = QJsonDocument::fromJson(lines.last(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out + run.err));
    QVERIFY2(seen.value(QStringLiteral("layerFound")).toBool(),
             qPrintable(QStringLiteral("the viewer's text layer never showed up to the client: ") + run.out + run.err));
}

void TestScreenReader::textAnnouncedWhenItArrivesAndGoes()
{
    const QString firstText = kFirstPage.join(QLatin1Char('\n'));
    const QString text = kSecondPage.join(QLatin1Char('\n'));
    const QByteArray all = QJsonDocument(seen).toJson();
    QCOMPARE(seen.value(QStringLiteral("firstText")).toString(), firstText);
    QCOMPARE(seen.value(QStringLiteral("text")).toString(), text);
    // The next picture: the first one's text gone, the second one's
    // announced once its recognition ended, the whole text inserted.
    QVERIFY2(seen.value(QStringLiteral("deletedOnNext")).toArray().contains(firstText), all.constData());
    QVERIFY2(seen.value(QStringLiteral("insertedAtRecognition")).toArray().contains(text), all.constData());
    // The user is at the picture (the focus on the viewer's picture view,
    // which holds the layer): the arrival is also told by a notification,
    // a child of the layer, becoming visible. Orca speaks that whatever key
    // came last ("notification Text found, 2 lines." and the first line),
    // while it speaks inserted text only after typing or pasting.
    const QJsonArray toldOnNext = seen.value(QStringLiteral("noticesOnNext")).toArray();
    QVERIFY2(toldOnNext.size() == 1, all.constData());
    const QJsonObject notice = toldOnNext.first().toObject();
    QCOMPARE(notice.value(QStringLiteral("name")).toString(), QStringLiteral("Text found, 2 lines"));
    QCOMPARE(notice.value(QStringLiteral("description")).toString(), kSecondPage.first());
    const QJsonArray layer{QStringLiteral("text"), QStringLiteral("Text in the picture")};
    QCOMPARE(notice.value(QStringLiteral("parent")).toArray(), layer);
    // Page Up from the focused layer is the viewer's: back to the first
    // picture, whose text is announced again.
    QVERIFY2(seen.value(QStringLiteral("deletedOnPrior")).toArray().contains(text), all.constData());
    QVERIFY2(seen.value(QStringLiteral("insertedOnPrior")).toArray().contains(firstText), all.constData());
    // And with the focus on the layer itself.
    const QJsonArray toldOnPrior = seen.value(QStringLiteral("noticesOnPrior")).toArray();
    QVERIFY2(toldOnPrior.size() == 1, all.constData());
    const QJsonObject again = toldOnPrior.first().toObject();
    QCOMPARE(again.value(QStringLiteral("name")).toString(), QStringLiteral("Text found, 1 line"));
    QCOMPARE(again.value(QStringLiteral("description")).toString(), kFirstPage.first());
    QCOMPARE(again.value(QStringLiteral("parent")).toArray(), layer);
}

void TestScreenReader::caretAndKeyboardSelection()
{
    const QString text = kSecondPage.join(QLatin1Char('\n'));
    QVERIFY(seen.value(QStringLiteral("focused")).toBool());
    const int caret = seen.value(QStringLiteral("caretBefore")).toInt();
    QCOMPARE(caret, 0);
    QCOMPARE(seen.value(QStringLiteral("caretAfterRight")).toInt(), caret + 1);
    QVERIFY(seen.value(QStringLiteral("caretMoves")).toArray().contains(caret + 1));
    // Right was the layer's: the viewer did not go on to the next picture.
    QCOMPARE(seen.value(QStringLiteral("titleAfterRight")).toString(), seen.value(QStringLiteral("title")).toString());
    QCOMPARE(seen.value(QStringLiteral("textAfterRight")).toString(), text);

    QCOMPARE(seen.value(QStringLiteral("selectionCount")).toInt(), 1);
    const QJsonArray selection = seen.value(QStringLiteral("selection")).toArray();
    QCOMPARE(selection.at(0).toInt(), caret + 1);
    QCOMPARE(selection.at(1).toInt(), caret + 4);
    QCOMPARE(seen.value(QStringLiteral("selectedText")).toString(), text.mid(caret + 1, 3));
    QVERIFY(seen.value(QStringLiteral("selectionEvents")).toInt() >= 1);
}

void TestScreenReader::characterExtents()
{
    // x, y, width, height on the screen.
    const QJsonArray extents = seen.value(QStringLiteral("extents")).toArray();
    const QJsonArray first = extents.at(0).toArray();
    const QJsonArray second = extents.at(1).toArray();
    const QJsonArray line = seen.value(QStringLiteral("lineExtents")).toArray();
    const QByteArray all = QJsonDocument(seen).toJson();
    QVERIFY2(first.at(2).toInt() > 0 && second.at(2).toInt() > 0, all.constData());
    QVERIFY2(second.at(0).toInt() >= first.at(0).toInt() + first.at(2).toInt() - 1, all.constData());
    QVERIFY2(second.at(2).toInt() < line.at(2).toInt() / 4, all.constData());
    QVERIFY(first.at(0).toInt() >= line.at(0).toInt() - 1);
}

void TestScreenReader::orcaSpeaksIt()
{
    if (QStandardPaths::findExecutable(QStringLiteral("orca")).isEmpty())
        QSKIP("Orca is not installed (package orca): what the screen reader speaks is not checked");
    // Orca's own files, its log and the viewer's settings: this test's.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString helper = QFINDTESTDATA("tst_screenreader_orca.py");
    QVERIFY(!helper.isEmpty());
    const testsupport::ProgramRun run =
        testsupport::runProgram(AtSpiSession::python(), {helper, testsupport::viewerProgram(), firstPicture, work.path()},
                                session.environment(), 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
    const QList<QByteArray> lines = run.out.toUtf8().trimmed().split('\n');
    const QJsonObject spoken = QJsonDocument::fromJson(lines.last()).object();
    const QByteArray all = QJsonDocument(spoken).toJson();
    QVERIFY2(spoken.value(QStringLiteral("orcaStarted")).toBool(), qPrintable(run.out + run.err));
    QVERIFY2(spoken.value(QStringLiteral("firstText")).toBool(), all.constData());
    auto said = [&](const char* step) {
        QStringList s;
        for (const QJsonValue& v : spoken.value(QLatin1String(step)).toArray())
            s << v.toString();
        return s;
    };
    // Tab: the layer, then the line at the caret.
    QVERIFY2(said("tab").contains(QStringLiteral("Text in the picture read only text.")), all.constData());
    QVERIFY2(said("tab").contains(kFirstPage.first() + QLatin1Char('.')), all.constData());
    // The next picture's text, when its recognition ends.
    QVERIFY2(said("next").contains(QStringLiteral("notification Text found, 2 lines.")), all.constData());
    QVERIFY2(said("next").contains(kSecondPage.first() + QLatin1Char('.')), all.constData());
    // Right: the character the caret moved onto; Ctrl+Right: the word it
    // went over, to the next word's start; Shift+Right: the character
    // there, selected.
    const QString line = kSecondPage.first();
    QVERIFY2(said("right") == QStringList{line.mid(1, 1)}, all.constData());
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    QVERIFY2(said("ctrlRight").contains(word), all.constData());
    const QString next = line.mid(word.size() + 1, 1);
    QVERIFY2(said("shiftRight").contains(next) && said("shiftRight").contains(QStringLiteral("selected")),
             all.constData());
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
