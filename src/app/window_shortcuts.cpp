/*
 * Binds keys to actions through QShortcut objects owned by the window. Focus is checked at each
 * press, not when the shortcut is added, so an action is dropped only while an editable field has
 * the keyboard.
 */
#include "window_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

WindowShortcuts::WindowShortcuts(QWidget* window) : QObject(window), window_(window) {}

void WindowShortcuts::add(const QKeySequence& key, std::function<void()> action) {
  auto* shortcut = new QShortcut(key, window_);
  shortcut->setContext(Qt::WindowShortcut);
  // Held keys repeat; one press is one action (Space must not start and
  // then pause).
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] {
    if (!typing()) action();
  });
}

bool WindowShortcuts::typing() {
  QWidget* focus = QApplication::focusWidget();
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return !edit->isReadOnly();
  // With no focused widget every cast gives null, so the answer is false and shortcuts run.
  return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}
