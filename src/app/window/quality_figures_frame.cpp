/*
 * Lays out the quality figures as labelled read-only fields and refreshes them from one set of
 * values. The enum order ties everything together: a figure's number picks its label, its line of
 * text, its field and its place in the grid. show_figures writes the texts, then chooses between
 * the step and the load figures, then adjusts the tooltips, and last emits figures_shown. The step
 * and load figures share grid cells, so the two sets must not be visible together.
 */
#include "window/quality_figures_frame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

using Figure = QualityFiguresFrame::Figure;

// Step figures in the first row, those of the whole window in the second;
// each label stands over its field, so both rows fit the width the plots
// have beside the control panel. The load step's two figures take the
// places of the first two step figures while they are the ones shown.
constexpr int kPerRow = 5;
// The number of distinct places in the grid. Figures numbered from here on go back to the first
// places, so the load figures have to stay last in the enum.
constexpr int kWindowFigures = 10;

// Shown "—" while a response is still on its way: why, where it is asked.
const char* const kNotSettledTip = "odpowiedź jeszcze się nie ustaliła";

bool is_step_figure(Figure f) {
  return f == Figure::Overshoot || f == Figure::RiseTime || f == Figure::SettlingTime || f == Figure::SteadyError;
}
bool is_load_figure(Figure f) { return f == Figure::LoadDeviation || f == Figure::RecoveryTime; }
// These figures are given only once y has come to rest, so a dash in them can mean "not yet";
// explain_pending uses this to choose the tooltip.
bool waits_for_rest(Figure f) {
  return f == Figure::SettlingTime || f == Figure::SteadyError || f == Figure::RecoveryTime;
}

// "12.35 %", "1.234 s", "-0.001234" fit; longer texts scroll in their field.
constexpr int kFieldChars = 8;

}  // namespace

// Creates every field and label once; later updates only change texts, tooltips and visibility.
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
    field->setToolTip(tip_of(figure));
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kFieldChars + 12);
    auto* label = new QLabel(label_of(figure));
    label->setBuddy(field);
    const int place = i < kWindowFigures ? i : i - kWindowFigures;
    // Each row of figures takes two grid rows, labels above fields. Figure 7 has place 7, so its
    // label is in row 2, column 2 and its field in row 3; figure 11 has place 1 and shares row 0,
    // column 1 with figure 1.
    const int row = 2 * (place / kPerRow);
    const int column = place % kPerRow;
    grid->addWidget(label, row, column, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(field, row + 1, column, Qt::AlignLeft);
    fields_[static_cast<std::size_t>(i)] = field;
    labels_[static_cast<std::size_t>(i)] = label;
    // The columns keep their places whichever of the two sets is shown.
    if (is_step_figure(figure) || is_load_figure(figure)) {
      for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(label)}) {
        QSizePolicy policy = w->sizePolicy();
        // A hidden widget normally gives up its space in a layout, and the columns would shift
        // when the sets change over.
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
      }
    }
  }
  // The empty column after the last figure takes the spare width, so the figures stay together at
  // the left.
  grid->setColumnStretch(kPerRow, 1);
  // Comes after the widgets are in the grid, and hides the load figures before any values arrive.
  show_event_figures(regsim::FigureEvent::None);
}

QString QualityFiguresFrame::label_of(Figure figure) {
  const std::string_view label = regsim::kFigureLabels[static_cast<std::size_t>(figure)];
  // A string_view need not end in a zero byte, so its length is passed along.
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
      return "Czas regulacji: czas od ostatniego skoku wartości zadanej do ostatniej próbki poza pasmem ±2 % "
             "zmiany wyjścia wokół wartości końcowej y_f, podawany dopiero, gdy y trwa w tym paśmie; w sekundach.";
    case Figure::SteadyError:
      return "Uchyb ustalony: SP − y_f, różnica wartości zadanej i wartości końcowej wyjścia po ostatnim skoku, "
             "podawana dopiero, gdy y trwa w paśmie ±2 %; w jednostkach y.";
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
    case Figure::CycleAmplitude:
      return "Amplituda cyklu: różnica największego i najmniejszego y w ostatnim pełnym cyklu regulatora "
             "dwupozycyjnego; w jednostkach y.";
    case Figure::LoadDeviation:
      return "Odchyłka maks.: największe |y − y_f| po skoku obciążenia, y_f to wartość końcowa wyjścia; w "
             "jednostkach y.";
    case Figure::RecoveryTime:
      // Leaves the switch for the return below, so the function ends in a return on every path
      // while the switch still names each figure.
      break;
  }
  return "Czas powrotu: czas od skoku obciążenia do ostatniej próbki poza pasmem ±2 % odchyłki maksymalnej wokół "
         "y_f, podawany dopiero, gdy y trwa w tym paśmie; w sekundach.";
}

// The texts have to be written first, because explain_pending reads them back from the fields. The
// signal comes last, so its receivers find the frame already up to date.
void QualityFiguresFrame::show_figures(const regsim::FigureValues& v) {
  const auto lines = regsim::figure_lines(v);
  for (std::size_t i = 0; i < lines.size(); ++i) put(static_cast<Figure>(i), lines[i].text);
  show_event_figures(v.event);
  explain_pending(v.awaiting_rest);
  emit figures_shown(v);
}

// Only a load step brings up the load figures; any other event, None included, shows the step
// figures.
void QualityFiguresFrame::show_event_figures(regsim::FigureEvent event) {
  const bool load = event == regsim::FigureEvent::LoadStep;
  for (int i = 0; i < kFigures; ++i) {
    const auto figure = static_cast<Figure>(i);
    if (!is_step_figure(figure) && !is_load_figure(figure)) continue;
    // True when the figure belongs to the chosen set: after a load step LoadDeviation gives true
    // == true and is shown, while Overshoot gives false == true and is hidden.
    const bool shown = is_load_figure(figure) == load;
    const auto k = static_cast<std::size_t>(i);
    // Hidden from the start, not only once the window is shown.
    if (fields_[k]->isHidden() == shown) fields_[k]->setVisible(shown);
    // isHidden equal to the wanted visibility means the state is wrong and has to change.
    // isVisible would not serve here, as it is also false while the window is not shown.
    if (labels_[k]->isHidden() == shown) labels_[k]->setVisible(shown);
  }
}

void QualityFiguresFrame::explain_pending(bool awaiting_rest) {
  for (int i = 0; i < kFigures; ++i) {
    const auto figure = static_cast<Figure>(i);
    if (!waits_for_rest(figure)) continue;
    QLineEdit* f = field(figure);
    // Both conditions are needed: a field that already has a value keeps its usual tooltip even
    // while the response is awaited. Once the wait is over, the next call puts the usual text
    // back.
    const bool pending = awaiting_rest && f->text() == "—";
    const QString tip = pending ? QString(kNotSettledTip) : tip_of(figure);
    if (f->toolTip() != tip) f->setToolTip(tip);
  }
}

void QualityFiguresFrame::put(Figure figure, const std::string& text) {
  QLineEdit* f = field(figure);
  const QString shown = QString::fromStdString(text);
  // Unchanged figures cost no repaint of their field.
  if (f->text() == shown) return;
  f->setText(shown);
  // Shows the beginning of a text that is too long for the field.
  f->setCursorPosition(0);
}
