#pragma once

#include <QString>

#include <functional>

namespace lumaread {

// Shows a modal box with one OK button and waits until it is dismissed.
// Callable from any thread: the box itself always lives on the GUI thread,
// and a caller on another thread waits for it there.
void showMessageBox(const QString& text, const QString& caption);

// Replaces the real box, for tests: presenter runs where the box would have
// been shown (on the GUI thread) and the call returns when it returns.
// An empty function restores the real box.
using MessageBoxPresenter = std::function<void(const QString& text, const QString& caption)>;
void setMessageBoxPresenter(MessageBoxPresenter presenter);

} // namespace lumaread
