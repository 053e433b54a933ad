#include "quality_figures_frame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

using Figure = QualityFiguresFrame::Figure;

// Step figures in the first row, those of the whole window in the second;
// each label stands over its field, so both rows fit the width the plots
// have beside the control panel.
constexpr int kPerRow = 5;

// "12.35 %", "1.234 s", "-0.001234" fit; longer texts scroll in their field.
constexpr int kFieldChars = 8;

}  // namespace

QualityFiguresFrame::QualityFiguresFrame(QWidget* parent) : QGroupBox("Wskaźniki jakości", parent) {
  setAccessibleName(title());
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 6, 4);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(1);
  for (int i = 0; i < kFigures; ++i) {
    const auto figure = static_cast<Figure>(i);
    auto* field = new QLineEdit("—");
    field->setReadOnly(true);
    field->setAccessibleName(label_of(figure));
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kFieldChars + 12);
    auto* label = new QLabel(label_of(figure));
    label->setBuddy(field);
    const int row = 2 * (i / kPerRow);
    const int column = i % kPerRow;
    grid->addWidget(label, row, column, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(field, row + 1, column, Qt::AlignLeft);
    fields_[static_cast<std::size_t>(i)] = field;
  }
  grid->setColumnStretch(kPerRow, 1);
}

QString QualityFiguresFrame::label_of(Figure figure) {
  const std::string_view label = regsim::kFigureLabels[static_cast<std::size_t>(figure)];
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

void QualityFiguresFrame::show_figures(const regsim::FigureValues& v) {
  const auto lines = regsim::figure_lines(v);
  for (std::size_t i = 0; i < lines.size(); ++i) put(static_cast<Figure>(i), lines[i].text);
  emit figures_shown(v);
}

void QualityFiguresFrame::put(Figure figure, const std::string& text) {
  QLineEdit* f = field(figure);
  const QString shown = QString::fromStdString(text);
  // Unchanged figures cost no repaint of their field.
  if (f->text() == shown) return;
  f->setText(shown);
  f->setCursorPosition(0);
}
