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
  switch (figure) {
    case Figure::Overshoot:
      return "Przeregulowanie:";
    case Figure::RiseTime:
      return "Czas narastania:";
    case Figure::SettlingTime:
      return "Czas regulacji:";
    case Figure::SteadyError:
      return "Uchyb ustalony:";
    case Figure::Saturation:
      return "Nasycenie:";
    case Figure::IAE:
      return "IAE:";
    case Figure::ISE:
      return "ISE:";
    case Figure::Switches:
      return "Przełączenia:";
    case Figure::CyclePeriod:
      return "Okres cyklu:";
    case Figure::CycleAmplitude:
      break;
  }
  return "Amplituda cyklu:";
}

void QualityFiguresFrame::show_figures(const regsim::FigureValues& v) {
  using regsim::figure_text;
  put(Figure::Overshoot, figure_text(v.overshoot, "%"));
  put(Figure::RiseTime, figure_text(v.rise_time, "s"));
  put(Figure::SettlingTime, figure_text(v.settling_time, "s"));
  put(Figure::SteadyError, figure_text(v.steady_error));
  put(Figure::Saturation, figure_text(v.saturation, "%"));
  put(Figure::IAE, figure_text(v.iae));
  put(Figure::ISE, figure_text(v.ise));
  put(Figure::Switches, regsim::count_text(v.switches));
  put(Figure::CyclePeriod, figure_text(v.cycle_period, "s"));
  put(Figure::CycleAmplitude, figure_text(v.cycle_amplitude));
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
