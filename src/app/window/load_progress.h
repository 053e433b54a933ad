#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class RunFileLoader;

// Shows, on the status line, how far a long file read has come, with a
// button that cancels it. Short reads end before anyone could look: it stays
// hidden for files below `kShownFrom` bytes.
class LoadProgress : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kShownFrom = 5 * 1024 * 1024;

  LoadProgress(RunFileLoader* loader, QWidget* parent);

  // A read of `size` bytes has started.
  void track(qint64 size);
  // The read has ended, however: the bar and "Anuluj" go.
  void finish();

  QProgressBar* bar = nullptr;
  QToolButton* cancel_button = nullptr;

 private:
  void refresh();

  RunFileLoader* loader_;
  QLabel* label_ = nullptr;
  QTimer poll_;
  qint64 size_ = 0;
};
