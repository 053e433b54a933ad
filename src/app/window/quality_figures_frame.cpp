/*
 * Builds a grid of read-only fields, one for each Figure, and refills them from a set of computed
 * values. The enum's numeric value ties everything together: it picks the label, the grid cell,
 * the slot in fields_ and the line of figure_lines, so all of these must keep the same order. The
 * constructor fills fields_ once; afterwards show_figures passes each text through put and then
 * signals the values.
 */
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
  // Widgets are made without a parent; adding them to the grid, which is already installed on this
  // frame, hands them to the frame. The pointers kept in fields_ therefore own nothing.
  for (int i = 0; i < kFigures; ++i) {
    const auto figure = static_cast<Figure>(i);
    auto* field = new QLineEdit("—");
    field->setReadOnly(true);
    field->setAccessibleName(label_of(figure));
    field->setToolTip(tip_of(figure));
    // Room for eight digits in the field's own font, plus 12 pixels for the frame and inner
    // margins.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kFieldChars + 12);
    auto* label = new QLabel(label_of(figure));
    label->setBuddy(field);
    // Each group of five takes two grid rows, labels above fields. Switches, number 7, gets row 2
    // * (7 / 5) = 2 and column 7 % 5 = 2, with its field in row 3.
    const int row = 2 * (i / kPerRow);
    const int column = i % kPerRow;
    grid->addWidget(label, row, column, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(field, row + 1, column, Qt::AlignLeft);
    fields_[static_cast<std::size_t>(i)] = field;
  }
  // The empty column after the last figure takes all spare width, so the fields stay packed to the
  // left.
  grid->setColumnStretch(kPerRow, 1);
}

QString QualityFiguresFrame::label_of(Figure figure) {
  // A string_view need not end in a null character, so its length is passed along with the
  // pointer.
  const std::string_view label = regsim::kFigureLabels[static_cast<std::size_t>(figure)];
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

QString QualityFiguresFrame::tip_of(Figure figure) {
  switch (figure) {
    case Figure::Overshoot:
      return "Przeregulowanie: o ile y po ostatnim skoku wartości zadanej najdalej przekroczyło jej nową wartość, "
             "jako część wysokości skoku; w %.";
    case Figure::RiseTime:
      return "Czas narastania: czas, w którym y po ostatnim skoku wartości zadanej przechodzi od 10 % do 90 % "
             "wysokości skoku; w sekundach.";
    case Figure::SettlingTime:
      return "Czas regulacji: czas od ostatniego skoku wartości zadanej, po którym y już nie opuszcza pasma ±2 % "
             "wysokości skoku wokół obecnego wyjścia; w sekundach.";
    case Figure::SteadyError:
      return "Uchyb ustalony: uchyb e = SP − y w najnowszej próbce po ostatnim skoku wartości zadanej; w jednostkach "
             "y.";
    case Figure::Saturation:
      return "Nasycenie: część czasu okna, przez którą wyjście regulatora PID w pętli zamkniętej leżało na u_min lub "
             "u_max; w %.";
    case Figure::IAE:
      return "IAE: całka z |e| po czasie okna (metodą trapezów); w jednostkach y·s.";
    case Figure::ISE:
      return "ISE: całka z e² po czasie okna (metodą trapezów); w jednostkach y²·s.";
    case Figure::Switches:
      return "Przełączenia: liczba zmian wyjścia regulatora dwupozycyjnego w pętli zamkniętej w oknie czasu; bez "
             "jednostki.";
    case Figure::CyclePeriod:
      return "Okres cyklu: czas między dwoma ostatnimi załączeniami regulatora dwupozycyjnego; w sekundach.";
    // The last figure leaves the switch for the return below, which gives the function a value on
    // every path.
    case Figure::CycleAmplitude:
      break;
  }
  return "Amplituda cyklu: różnica największego i najmniejszego y w ostatnim pełnym cyklu regulatora "
         "dwupozycyjnego; w jednostkach y.";
}

// Line i goes to figure i, and field() does not check its index, so there must be no more lines
// than kFigures. The signal goes out even when no text changed.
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
  // setText leaves the cursor at the end, which would scroll a long text to its tail; from
  // position 0 its beginning shows.
  f->setCursorPosition(0);
}
