#include "window/load_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "files/run_file_loader.h"

LoadProgress::LoadProgress(RunFileLoader* loader, QWidget* parent)
    : QWidget(parent),
      bar(new QProgressBar(this)),
      cancel_button(new QToolButton(this)),
      loader_(loader),
      label_(new QLabel("Wczytywanie pliku:", this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Any room the status line gives goes before the label, so the three
  // stay together at the right.
  layout->addStretch();
  layout->addWidget(label_);
  layout->addWidget(bar);
  layout->addWidget(cancel_button);
  bar->setRange(0, 1000);
  bar->setFixedWidth(200);
  bar->setAccessibleName("Wczytywanie pliku:");
  cancel_button->setText("Anuluj");
  cancel_button->setAutoRaise(true);
  cancel_button->setAccessibleName("Anuluj");
  label_->setBuddy(bar);
  // A fill level read a few times a second is smooth enough and costs the
  // reading thread nothing.
  poll_.setInterval(100);
  connect(&poll_, &QTimer::timeout, this, &LoadProgress::refresh);
  connect(cancel_button, &QToolButton::clicked, this, [this] { loader_->cancel(); });
  hide();
}

void LoadProgress::track(qint64 size) {
  size_ = size;
  if (size < kShownFrom) return;
  bar->setValue(0);
  show();
  poll_.start();
}

void LoadProgress::refresh() {
  if (size_ > 0) bar->setValue(static_cast<int>(std::min<qint64>(1000, loader_->bytes_read() * 1000 / size_)));
}

void LoadProgress::finish() {
  poll_.stop();
  hide();
}
