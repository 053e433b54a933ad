#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <functional>

class QWidget;

// Keyboard shortcuts of the window. None of them fires while the user types
// in a text field: there the keys belong to the text (Space types a blank,
// Ctrl+E moves to the end of the line). A read-only field (a readout, a
// figure) takes no text, so there every shortcut works as elsewhere.
class WindowShortcuts : public QObject {
  Q_OBJECT

 public:
  explicit WindowShortcuts(QWidget* window);

  // `key` runs `action` whenever the window is active and no field is edited.
  void add(const QKeySequence& key, std::function<void()> action);

  // True while the keyboard goes to an editable text field.
  static bool typing();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QList<QKeySequence> keys_;
};
