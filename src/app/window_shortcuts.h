#pragma once

#include <QKeySequence>
#include <QObject>
#include <functional>

class QWidget;

// Keyboard shortcuts of the window. None of them fires while the user types
// in a text field: there the keys belong to the text (Space types a blank,
// Ctrl+E moves to the end of the line).
class WindowShortcuts : public QObject {
  Q_OBJECT

 public:
  explicit WindowShortcuts(QWidget* window);

  // `key` runs `action` whenever the window is active and no field is edited.
  void add(const QKeySequence& key, std::function<void()> action);

  // True while the keyboard goes to an editable text field.
  static bool typing();

 private:
  QWidget* window_;
};
