/*
 * Shows a message and returns once it is dismissed, moving the work to the application's thread
 * when called from another. showMessageBox picks the thread, and present then runs the replacement
 * presenter if one is set, or else a real box. The presenter is shared between threads and read
 * and written under presenterMutex.
 */
#include "platform/messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumaread {

namespace {

QMutex presenterMutex;
MessageBoxPresenter& presenterSlot()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

void present(const QString& text, const QString& caption)
{
    MessageBoxPresenter presenter;
    {
        // Only the copy is made under the lock; the presenter runs outside it, so it may call
        // setMessageBoxPresenter itself without a deadlock.
        QMutexLocker lock(&presenterMutex);
        presenter = presenterSlot();
    }
    if (presenter) {
        presenter(text, caption);
        return;
    }
#ifdef Q_OS_WIN
    MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()),
                reinterpret_cast<LPCWSTR>(caption.utf16()), MB_OK);
#else
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
#endif
}

} // namespace

void showMessageBox(const QString& text, const QString& caption)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would wait for itself forever, so that
    // case runs directly.
    if (!app || QThread::currentThread() == app->thread()) {
        present(text, caption);
        return;
    }
    // Widgets may only be made on the GUI thread; wait there for the answer.
    QMetaObject::invokeMethod(app, [&] { present(text, caption); },
                              Qt::BlockingQueuedConnection);
}

void setMessageBoxPresenter(MessageBoxPresenter presenter)
{
    QMutexLocker lock(&presenterMutex);
    presenterSlot() = std::move(presenter);
}

} // namespace lumaread
