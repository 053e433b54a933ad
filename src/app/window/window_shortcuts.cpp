#include "window/window_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

WindowShortcuts::WindowShortcuts(QWidget* window) : QObject(window), window_(window) {
  // A read-only line edit still claims its editing keys (Ctrl+E, Space)
  // before any shortcut sees them; the claim is refused here.
  qApp->installEventFilter(this);
}

void WindowShortcuts::add(const QKeySequence& key, std::function<void()> action) {
  auto* shortcut = new QShortcut(key, window_);
  shortcut->setContext(Qt::WindowShortcut);
  // Held keys repeat; one press is one action (Space must not start and
  // then pause).
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] {
    if (!typing()) action();
  });
  keys_ << key;
}

bool WindowShortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (!field || !field->isReadOnly() || !window_->isAncestorOf(field)) return false;
  const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
  if (!keys_.contains(pressed)) return false;
  event->ignore();
  return true;
}

bool WindowShortcuts::typing() {
  QWidget* focus = QApplication::focusWidget();
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return !edit->isReadOnly();
  return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}
