// The "Copy Finished!" toast: absent unless the layer is built with it,
// centred over the layer after a copy, and hidden one second after the first
// of several copies.
#include "debuglayer.h"

#include "debug/toast.h"

#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

using namespace lumaread;

using namespace debuglayer;

namespace {

LayerSwitches toastSwitches()
{
    LayerSwitches s;
    s.toastEnabled = true;
    return s;
}

QList<QWidget*> visibleChildren(QWidget& w)
{
    QList<QWidget*> shown;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        if (c->isVisible() && !c->isWindow())
            shown << c;
    }
    return shown;
}

} // namespace

class TestToast : public QObject
{
    Q_OBJECT

private slots:
    void offByDefault_data();
    void offByDefault();
    void parts();
    void shownCentred_data();
    void shownCentred();
    void hidesOneSecondAfterFirstCopy();
    void notShownWhenNothingWasCopied_data();
    void notShownWhenNothingWasCopied();
};

void TestToast::offByDefault_data()
{
    QTest::addColumn<bool>("dbgMode");
    QTest::newRow("plain layer") << false;
    QTest::newRow("debug layer") << true;
}

void TestToast::offByDefault()
{
    QFETCH(bool, dbgMode);
    LayerSwitches switches;
    switches.dbgMode = dbgMode;
    DebugLayer fx(switches);
    OcrTextLayerWidget& w = fx.layer();
    QVERIFY(fx.attach(twoLines()));
    QVERIFY(!Access::toastEnabled(w));
    QVERIFY(!Access::toast(w));
    QVERIFY(!w.findChild<Toast*>());
    const QList<QWidget*> before = visibleChildren(w);

    fx.select(QRectF(15, 85, 40, 10));
    QVERIFY(QMetaObject::invokeMethod(&w, "_onCopy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("of"));
    QVERIFY(QMetaObject::invokeMethod(&w, "_onCopyAll"));
    QTest::qWait(20);
    QVERIFY(!w.findChild<Toast*>());
    QCOMPARE(visibleChildren(w), before);
}

void TestToast::parts()
{
    testsupport::ModuleDir moduleDir;
    OcrTextLayerWidget w(nullptr, toastSwitches());
    Toast* toast = Access::toast(w);
    QVERIFY(toast);
    QCOMPARE(w.findChildren<Toast*>().size(), 1);
    QCOMPARE(toast->parentWidget(), &w);
    QVERIFY(!toast->isWindow());
    QCOMPARE(toast->windowType(), Qt::Widget);
    QVERIFY(toast->isHidden());
    QCOMPARE(toast->metaObject()->className(), "Toast");

    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(toast->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->parent(), toast);
    QCOMPARE(shadow->blurRadius(), 10.0);
    QVERIFY(qobject_cast<QHBoxLayout*>(toast->layout()));
    auto* label = toast->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(toast->layout()->indexOf(label), 0);
    QCOMPARE(label->styleSheet(), QStringLiteral("border-color:red;background-color:#1e1e1e;"
                                                 "color:white;font:bold 20px;"));
    // The tool bar is a switch of its own.
    QVERIFY(!Access::dbgToolBar(w));
}

void TestToast::shownCentred_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("copy") << QByteArray("_onCopy");
    QTest::newRow("copy all") << QByteArray("_onCopyAll");
}

void TestToast::shownCentred()
{
    QFETCH(QByteArray, slot);
    DebugLayer fx(toastSwitches());
    OcrTextLayerWidget& w = fx.layer();
    QVERIFY(fx.attach(twoLines()));
    fx.select(QRectF(15, 85, 40, 10));
    Toast* toast = Access::toast(w);
    QVERIFY(toast->isHidden());

    QVERIFY(QMetaObject::invokeMethod(&w, slot.constData()));
    QVERIFY(toast->isVisible());
    auto* label = toast->findChild<QLabel*>();
    QCOMPARE(label->text(), QStringLiteral("Copy Finished!"));
    QCOMPARE(toast->size(), toast->sizeHint());
    // A label-sized rectangle centred in the layer begins where the toast
    // begins; the toast is larger by its margins.
    QRect centred(QPoint(0, 0), label->size());
    centred.moveCenter(w.rect().center());
    QCOMPARE(toast->pos(), centred.topLeft());
    QVERIFY(toast->width() > label->width());
    QVERIFY(toast->geometry().contains(w.rect().center()));
}

// Judged by the order of timers, not by the clock: the event loop fires
// timers in the order they are due, however late it gets to them on a busy
// machine. A timer started after the first copy and due 600 ms later comes
// before the toast's hide; one started just before the second copy and due
// 700 ms later comes 300 ms or more after the first copy's second and as
// long before the second copy's; one started after the second copy and due
// 1300 ms later comes after both.
void TestToast::hidesOneSecondAfterFirstCopy()
{
    DebugLayer fx(toastSwitches());
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    fx.select(QRectF(15, 85, 40, 10));
    Toast* toast = Access::toast(w);

    QVERIFY(QMetaObject::invokeMethod(&w, "_onCopy"));
    QVERIFY(toast->isVisible());
    bool shownBeforeFirstSecond = false;
    bool shownAfterSecondCopy = false;
    bool shownAfterFirstSecond = true;
    bool shownAfterSecondSecond = true;
    bool done = false;
    QTimer::singleShot(600, Qt::PreciseTimer, &w, [&] {
        shownBeforeFirstSecond = toast->isVisible();
        QTimer::singleShot(700, Qt::PreciseTimer, &w, [&] { shownAfterFirstSecond = toast->isVisible(); });
        QMetaObject::invokeMethod(&w, "_onCopy");
        shownAfterSecondCopy = toast->isVisible();
        QTimer::singleShot(1300, Qt::PreciseTimer, &w, [&] {
            shownAfterSecondSecond = toast->isVisible();
            done = true;
        });
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    // Still shown when the second copy comes ...
    QVERIFY(shownBeforeFirstSecond);
    QVERIFY(shownAfterSecondCopy);
    // ... and gone a second after the first, not extended by the second.
    QVERIFY(!shownAfterFirstSecond);
    // The second copy's hide finds it hidden already; a third copy shows it
    // again.
    QVERIFY(!shownAfterSecondSecond);
    QVERIFY(toast->isHidden());
    QVERIFY(QMetaObject::invokeMethod(&w, "_onCopyAll"));
    QVERIFY(toast->isVisible());
}

void TestToast::notShownWhenNothingWasCopied_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("copy without a result") << QByteArray("_onCopy") << false;
    QTest::newRow("copy all without a result") << QByteArray("_onCopyAll") << false;
    QTest::newRow("copy with nothing selected") << QByteArray("_onCopy") << true;
}

void TestToast::notShownWhenNothingWasCopied()
{
    // "Copy Finished!" after a copy of nothing would tell the user that
    // the clipboard holds something of this picture.
    QFETCH(QByteArray, slot);
    QFETCH(bool, recognised);
    DebugLayer fx(toastSwitches());
    OcrTextLayerWidget& w = fx.layer();
    if (recognised) {
        QVERIFY(fx.attach(twoLines()));
        fx.select(QRectF(250, 150, 60, 40));
    } else {
        w.resize(400, 250);
        w.setParent(&fx.host());
        w.show();
    }
    QVERIFY(QMetaObject::invokeMethod(&w, slot.constData()));
    QVERIFY(Access::toast(w)->isHidden());
}

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
