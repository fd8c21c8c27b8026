// The module exactly as a host built against the same Qt sees it: loaded by
// path, entryObject, the meta-object, calls and connections by name, and the
// reports of a short session with the real Tesseract. Everything a host can
// notice is written out as text and compared with hostinterface.txt, which
// the Qt 5 and the Qt 6 build both check: the interface is the same on both.
#include "common/testsupport.h"
#include "layerfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

using EntryFunction = QWidget* (*)();

// A host's receiver, connected by the signal's signature.
class ReportReceiver : public QObject
{
    Q_OBJECT
public:
    // One line per signal in order of arrival. session() copies the lines into its transcript and
    // clears them between steps, so a report stands beside the call that brought it.
    QStringList received;

public slots:
    void onTextMode() { received << QStringLiteral("signal textMode"); }
    void onSendInfo(const QString& category, const QVariantMap& map)
    {
        // Values that describe the outcome are shown; the others (times,
        // sizes) by their type only.
        static const QStringList shown = {
            QStringLiteral("action"), QStringLiteral("status"),      QStringLiteral("reason"),
            QStringLiteral("item"),   QStringLiteral("select_type"), QStringLiteral("textmode"),
            QStringLiteral("type")};
        QStringList parts{QStringLiteral("report"), category};
        // A QVariantMap is walked in key order, so the line does not depend on the order in which
        // the sender filled the map. A string "result" under "action" becomes
        // "action:QString=result"; a key outside the list above, such as "costtime", ends after
        // its type.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QString part = it.key() + QLatin1Char(':') + QLatin1String(it.value().typeName());
            if (shown.contains(it.key()))
                part += QLatin1Char('=') + it.value().toString();
            parts << part;
        }
        received << parts.join(QLatin1Char(' '));
    }
};

QString methodKind(QMetaMethod::MethodType type)
{
    // The default takes what is left, plain invokable methods.
    switch (type) {
    case QMetaMethod::Signal:
        return QStringLiteral("signal");
    case QMetaMethod::Slot:
        return QStringLiteral("slot");
    case QMetaMethod::Constructor:
        return QStringLiteral("constructor");
    default:
        return QStringLiteral("method");
    }
}

QString accessName(QMetaMethod::Access access)
{
    switch (access) {
    case QMetaMethod::Public:
        return QStringLiteral("public");
    case QMetaMethod::Protected:
        return QStringLiteral("protected");
    default:
        return QStringLiteral("private");
    }
}

// The class's own part of the meta-object, one line per item.
QStringList describeMetaObject(const QMetaObject* meta)
{
    QStringList lines;
    // The superclass is used without a check, so meta must describe a class below QObject, which
    // has none itself; session() passes a widget's.
    lines << QStringLiteral("class %1 : %2")
                 .arg(QLatin1String(meta->className()), QLatin1String(meta->superClass()->className()));
    // Here and in the loops below, starting at the offset skips what is inherited. From 0 the
    // lines would take in QWidget's and QObject's own items, which differ between Qt 5 and Qt 6,
    // and one golden file could not serve both.
    for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i)
        lines << QStringLiteral("classinfo %1=%2")
                     .arg(QLatin1String(meta->classInfo(i).name()), QLatin1String(meta->classInfo(i).value()));
    for (int i = meta->enumeratorOffset(); i < meta->enumeratorCount(); ++i) {
        const QMetaEnum e = meta->enumerator(i);
        QStringList keys;
        for (int k = 0; k < e.keyCount(); ++k)
            keys << QStringLiteral("%1=%2").arg(QLatin1String(e.key(k))).arg(e.value(k));
        lines << QStringLiteral("enum %1 %2").arg(QLatin1String(e.name()), keys.join(QLatin1Char(',')));
    }
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        QString line = QStringLiteral("property %1 %2").arg(QLatin1String(p.typeName()), QLatin1String(p.name()));
        if (p.isReadable())
            line += QStringLiteral(" read");
        if (p.isWritable())
            line += QStringLiteral(" write");
        if (p.hasNotifySignal())
            line += QStringLiteral(" notify ") + QLatin1String(p.notifySignal().methodSignature());
        lines << line;
    }
    // The meta-object holds signals first, then slots, then other invokables, each in order of
    // declaration. Moving a declaration in the class therefore changes the transcript, even when
    // no signature changes.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        QString line = QStringLiteral("%1 %2 %3 %4")
                           .arg(methodKind(m.methodType()), accessName(m.access()),
                                QLatin1String(m.typeName()), QLatin1String(m.methodSignature()));
        // An unnamed parameter gives an empty entry, so the names are written when at least one is
        // there: (int a, int) ends in "names a,", while (int, int) gets no such part.
        const QByteArrayList names = m.parameterNames();
        if (std::any_of(names.cbegin(), names.cend(), [](const QByteArray& n) { return !n.isEmpty(); }))
            line += QStringLiteral(" names ") + QLatin1String(names.join(','));
        // A default argument adds a second, shorter entry to the meta-object: f(int a, int b = 0)
        // is listed as f(int,int) and again as f(int) with "cloned". Dropping a default thus shows
        // as a missing line.
        if (m.attributes() & QMetaMethod::Cloned)
            line += QStringLiteral(" cloned");
        lines << line;
    }
    return lines;
}

// Dynamic properties by name and type; the values of those that do not
// depend on the machine (paths, messages) too.
QStringList describeDynamicProperties(const QObject* object)
{
    static const QByteArrayList shown = {"sdk_version", "raw_size"};
    QList<QByteArray> names = object->dynamicPropertyNames();
    // The names come in the order in which the properties were set; sorting keeps the transcript
    // independent of that.
    std::sort(names.begin(), names.end());
    QStringList lines;
    for (const QByteArray& name : names) {
        const QVariant value = object->property(name.constData());
        QString line = QStringLiteral("dynamic property %1 %2").arg(QLatin1String(name), QLatin1String(value.typeName()));
        // A QSize is written out by hand, whatever the property's name, because
        // QVariant::toString() gives an empty string for it. 640 by 200 becomes "=640x200".
        if (value.userType() == QMetaType::QSize)
            line += QStringLiteral("=%1x%2").arg(value.toSize().width()).arg(value.toSize().height());
        else if (shown.contains(name))
            line += QLatin1Char('=') + value.toString();
        lines << line;
    }
    return lines;
}

// The Qt core libraries mapped into this process, by file name.
QStringList mappedQtCoreLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Returned as if it were a library, so the caller's comparison fails and prints the cause.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList found;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The path is the last field of a maps line. simplified() first shrinks the padding before
        // it to one space. A mapping without a file ends in its inode number, 0, which the name
        // test below turns away. "/usr/lib/libQt6Core.so.6" is cut at the first dot to
        // "libQt6Core".
        const QString file = QFileInfo(QString::fromLocal8Bit(line.simplified().split(' ').last())).fileName();
        if (file.startsWith(QLatin1String("libQt")) && file.contains(QLatin1String("Core.so")))
            found << file.section(QLatin1Char('.'), 0, 0);
    }
    // A library is mapped in several segments with a line for each, so one Qt core is found
    // several times.
    found.removeDuplicates();
    return found;
}

} // namespace

// Qt Test runs initTestCase() once before the other slots, which rely on the module it loads and
// the entry function it finds there. If it fails, they are not run.
class TestHostInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moduleFolderAndItsQt();
    void interfaceIsTheGoldenOne();

private:
    // One host session by name, described line by line.
    QStringList session();
    QString call(QObject* layer, const char* name, QGenericArgument a = QGenericArgument(nullptr),
                 QGenericArgument b = QGenericArgument(nullptr), QGenericArgument c = QGenericArgument(nullptr));
    QString callForText(QObject* layer, const char* name, QString* text);

    QLibrary module;
    // Null until initTestCase() has resolved it.
    EntryFunction entryObject = nullptr;
    // Holds the pictures given to the layer; removed with its contents when the test object goes.
    QTemporaryDir files;
};

void TestHostInterface::initTestCase()
{
    QVERIFY(files.isValid());
    // Never unloaded: the layer it hands out runs its code until the end.
    module.setFileName(testsupport::moduleDir() + QStringLiteral("/lumaread_sdk.so"));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    // The name is looked up as written, without C++ mangling, so the module has to export it with
    // C linkage; otherwise this is null.
    entryObject = reinterpret_cast<EntryFunction>(module.resolve("entryObject"));
    QVERIFY(entryObject);
}

void TestHostInterface::moduleFolderAndItsQt()
{
    const QDir dir(testsupport::moduleDir());
    for (const char* file : {"lumaread_sdk.so", "resource/lumaread_sdk.rcc", "Tesseract-OCR/tesseract"})
        QVERIFY2(dir.exists(QLatin1String(file)), file);
    // A layer is made before the maps are read, so that a library loaded only at that point is
    // counted too.
    QVERIFY(entryObject());
    // The module brings no other Qt into the host: a Qt 5 module in a Qt 6
    // host (or the other way round) would run two Qt cores in one process.
    QCOMPARE(mappedQtCoreLibraries(), QStringList{QStringLiteral("libQt%1Core").arg(QT_VERSION_MAJOR)});
}

QString TestHostInterface::call(QObject* layer, const char* name, QGenericArgument a, QGenericArgument b,
                                QGenericArgument c)
{
    // False when no method fits the name and the argument types. With the layer in this thread the
    // call is direct: whatever it reports before returning is already in the receiver when the
    // caller looks.
    const bool invoked = QMetaObject::invokeMethod(layer, name, a, b, c);
    QStringList types;
    // An argument left at its default has a null name and is left out, so attach gives "call
    // attach(QWidget*,QString,QPoint) ok".
    for (const QGenericArgument& arg : {a, b, c}) {
        if (arg.name())
            types << QLatin1String(arg.name());
    }
    return QStringLiteral("call %1(%2) %3")
        .arg(QLatin1String(name), types.join(QLatin1Char(',')),
             invoked ? QStringLiteral("ok") : QStringLiteral("failed"));
}

QString TestHostInterface::callForText(QObject* layer, const char* name, QString* text)
{
    // The return type must match as well. When the call fails, *text keeps its old value.
    const bool invoked = QMetaObject::invokeMethod(layer, name, Q_RETURN_ARG(QString, *text));
    return QStringLiteral("call QString %1() %2")
        .arg(QLatin1String(name), invoked ? QStringLiteral("ok") : QStringLiteral("failed"));
}

QStringList TestHostInterface::session()
{
    QStringList lines;
    QWidget* w = entryObject();
    if (!w)
        return {QStringLiteral("no layer")};
    // Held as a plain QObject, so the calls below can go only by name, as a host without the
    // module's headers makes them.
    QPointer<QObject> layer = w;
    lines << describeMetaObject(layer->metaObject());
    lines << describeDynamicProperties(layer);

    ReportReceiver receiver;
    // A failed connection becomes a line of the transcript instead of ending the session, so the
    // later steps are still compared.
    if (!connect(layer, SIGNAL(sendInfo(QString, QVariantMap)), &receiver,
                 SLOT(onSendInfo(QString, QVariantMap))))
        lines << QStringLiteral("sendInfo(QString,QVariantMap) does not connect");
    if (!connect(layer, SIGNAL(textMode()), &receiver, SLOT(onTextMode())))
        lines << QStringLiteral("textMode() does not connect");

    QWidget host;
    host.resize(900, 500);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        return lines << QStringLiteral("host not shown");
    host.activateWindow();
    // Qt matches shortcuts in the active window, so the keys sent near the end could go unheard
    // without this.
    if (!QTest::qWaitForWindowActive(&host))
        return lines << QStringLiteral("host not active");

    // A GIF is turned down at once.
    const QString gif = files.filePath(QStringLiteral("scan.gif"));
    if (!layerfixture::writeFile(gif, layerfixture::tinyGif()))
        return lines << QStringLiteral("GIF not written");
    lines << call(layer, "attach", Q_ARG(QWidget*, &host), Q_ARG(QString, gif), Q_ARG(QPoint, QPoint(10, 20)));
    // Read without waiting: the refusal has to arrive during attach itself to stand at this place.
    lines << receiver.received;
    // Must be empty before the next attach, or the wait for the page's report would end at once on
    // the GIF's.
    receiver.received.clear();

    // A page recognised by the real Tesseract, at a fixed size.
    const QString page = files.filePath(QStringLiteral("page.png"));
    QImage picture(640, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is saved and used again.
        QPainter painter(&picture);
        painter.setFont(testsupport::testFont(QStringLiteral("Liberation Sans"), 40));
        painter.drawText(QPoint(40, 90), QStringLiteral("Hosts call by name"));
    }
    if (!picture.save(page))
        return lines << QStringLiteral("page not saved");
    lines << call(layer, "attach", Q_ARG(QWidget*, &host), Q_ARG(QString, page), Q_ARG(QPoint, QPoint(10, 20)));
    if (!QTest::qWaitFor([&] { return !receiver.received.isEmpty(); }, 60000))
        return lines << QStringLiteral("no result report");
    lines << receiver.received;
    receiver.received.clear();
    // Described a second time, to show what the properties have become after a recognition.
    lines << describeDynamicProperties(layer);

    QString text;
    lines << callForText(layer, "getFullText", &text);
    // Only one word of the page is looked for and the text itself is not written, so a misread
    // letter elsewhere does not break the comparison.
    lines << QStringLiteral("full text %1").arg(text.contains(QLatin1String("name")) ? QStringLiteral("read")
                                                                                      : QStringLiteral("missing"));
    // Reports sent during these calls are not lost: they stay in the receiver and are written
    // after text mode is turned on.
    lines << call(layer, "updateScaleRatio", Q_ARG(double, 2.0));
    lines << call(layer, "updatePos", Q_ARG(QPoint, QPoint(5, 5)), Q_ARG(QPoint, QPoint(5, 5)));
    lines << call(layer, "setPixmapShow", Q_ARG(bool, true));
    lines << call(layer, "updatePixmap", Q_ARG(QPixmap, QPixmap::fromImage(picture)));
    lines << call(layer, "updateScaleRatio", Q_ARG(double, 1.0));

    // The OCR button's signal, emitted by name, turns text mode on.
    lines << call(layer, "textMode");
    // Lets queued events run, so that what they report is written here and not after a later step.
    QCoreApplication::processEvents();
    lines << receiver.received;
    receiver.received.clear();

    // The user selects all and copies, with the keys.
    QTest::keyClick(&host, Qt::Key_A, Qt::ControlModifier);
    // Both keys go to the host window, not to the layer. The order matters, as copying needs the
    // selection made first.
    QTest::keyClick(&host, Qt::Key_C, Qt::ControlModifier);
    lines << receiver.received;
    receiver.received.clear();
    QString selected;
    lines << callForText(layer, "getSelectedText", &selected);
    // Read this together with the "full text" line above: two empty strings would be equal as
    // well.
    lines << QStringLiteral("selected text %1").arg(selected == text ? QStringLiteral("is the full text")
                                                                     : QStringLiteral("differs"));
    lines << receiver.received;
    receiver.received.clear();

    lines << call(layer, "detach");
    lines << receiver.received;
    return lines;
}

void TestHostInterface::interfaceIsTheGoldenOne()
{
    const QStringList actual = session();
    const QString goldenPath = QFINDTESTDATA("hostinterface.txt");
    QVERIFY2(!goldenPath.isEmpty(), "hostinterface.txt not found beside the test's source");
    QFile golden(goldenPath);
    QVERIFY(golden.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList expected;
    // Empty lines and lines starting with '#' are skipped, so the golden file can hold notes. A
    // transcript line of either kind could never match.
    for (const QString& line : QString::fromUtf8(golden.readAll()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            expected << line;
    }
    if (actual != expected) {
        // What this build saw, for a look or to replace the golden file
        // after a deliberate change of the interface.
        const QString written = QDir::current().filePath(QStringLiteral("hostinterface-qt%1.txt").arg(QT_VERSION_MAJOR));
        QFile out(written);
        if (out.open(QIODevice::WriteOnly | QIODevice::Text))
            out.write((actual.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        for (int i = 0; i < qMax(actual.size(), expected.size()); ++i) {
            const QString a = actual.value(i, QStringLiteral("(nothing)"));
            const QString e = expected.value(i, QStringLiteral("(nothing)"));
            // QFAIL returns, so the first difference alone is reported; the file just written has
            // the rest.
            if (a != e)
                QFAIL(qPrintable(QStringLiteral("line %1: %2\n   golden: %3\n   (all of it in %4)")
                                     .arg(i + 1)
                                     .arg(a, e, written)));
        }
    }
}

QTEST_MAIN(TestHostInterface)
#include "tst_hostinterface.moc"
