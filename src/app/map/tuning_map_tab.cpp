/*
 * Lets a user set up, run and read a map of one quality figure over two PID gains. The controls
 * are gathered by request() into a MapRequest, which compute() checks and hands to a
 * MapComputation; a timer then drives poll() until finish() moves the result into map_ and the
 * plot. A non-null computation_ means that a map is being computed, while map_ holds the last
 * finished one, so the two can exist side by side. The cross, the readout and the pick go by
 * map_->request, not by the controls, which may have been changed since.
 */
#include "map/tuning_map_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "figures/loop_figures.h"
#include "sweep/map_refusal_text.h"
#include "map/tuning_map_plot.h"

namespace {

// Points along one axis, used for both axes: 100 gives a grid of 100 × 100 = 10,000 runs.
constexpr int kDefaultResolution = 100;
constexpr double kDefaultDuration = 20.0;  // s
// Often enough for a bar that moves smoothly; each look costs nothing.
constexpr int kPollMs = 50;

// A string_view need not end in a null character, so its length is passed along with its data.
QString tab_text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString gain_text(double value) { return QString::fromStdString(regsim::figure_text(value)); }

// The starting choice is set by position, so the enumerators must count from 0 in the order of the
// list below. Reading goes through the item data instead, in gain_of().
QComboBox* gain_list(QWidget* parent, regsim::Gain chosen) {
  auto* list = new QComboBox(parent);
  for (const regsim::Gain g : {regsim::Gain::Kp, regsim::Gain::Ki, regsim::Gain::Kd}) {
    list->addItem(regsim::gain_name(g), static_cast<int>(g));
  }
  list->setCurrentIndex(static_cast<int>(chosen));
  return list;
}

regsim::Gain gain_of(const QComboBox* list) { return static_cast<regsim::Gain>(list->currentData().toInt()); }

// Room for the given number of digits in the field's own font, plus 12 pixels for what surrounds
// the text.
void fit_width(QLineEdit* edit, int characters) {
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + 12);
}

}  // namespace

// The controls are made in the initialiser list, so they exist when build_controls() places them
// and the connections below refer to them. The base settings are kept as a function and called for
// each request, so a map starts from the settings at that moment, not from those at construction.
TuningMapTab::TuningMapTab(GainFields fields, BaseSettings base, QWidget* parent)
    : QWidget(parent),
      x_axis(make_axis("Oś X:", regsim::Gain::Kp, 10.0)),
      y_axis(make_axis("Oś Y:", regsim::Gain::Ki, 10.0)),
      resolution(new QSpinBox(this)),
      figure(new QComboBox(this)),
      duration(this, kDefaultDuration, "Czas przebiegu [s]:"),
      compute_button(new QPushButton("Oblicz mapę", this)),
      progress(new QProgressBar(this)),
      cancel_button(new QPushButton("Anuluj mapę", this)),
      export_button(new QPushButton("Eksportuj mapę", this)),
      best_point(new QLineEdit(this)),
      pointer_readout(new QLineEdit(this)),
      plot(new TuningMapPlot(this)),
      fields_(fields),
      base_(std::move(base)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->addWidget(build_controls());
  // The stretch of 1 gives the plot the spare height; the rows above and below it have none.
  column->addWidget(plot, 1);
  auto* readout = new QHBoxLayout;
  auto* readout_label = new QLabel("Pod wskaźnikiem:");
  readout_label->setBuddy(pointer_readout);
  pointer_readout->setReadOnly(true);
  pointer_readout->setAccessibleName("Pod wskaźnikiem:");
  readout->addWidget(readout_label);
  readout->addWidget(pointer_readout, 1);
  column->addLayout(readout);
  add_tooltips();

  for (ParamField* f : {&x_axis.from, &x_axis.to, &y_axis.from, &y_axis.to, &duration}) {
    f->report = [this](const QString& note) { emit status_message(note); };
  }
  connect(compute_button, &QPushButton::clicked, this, &TuningMapTab::compute);
  connect(cancel_button, &QPushButton::clicked, this, &TuningMapTab::cancel);
  connect(export_button, &QPushButton::clicked, this, &TuningMapTab::export_requested);
  connect(plot, &QCustomPlot::mouseMove, this, &TuningMapTab::hover);
  connect(plot, &QCustomPlot::mousePress, this, &TuningMapTab::pick);
  // textChanged also fires when the program sets the text, unlike textEdited, so the cross follows
  // a picked point as well as typing.
  for (ParamField* f : {fields_.kp, fields_.ki, fields_.kd}) {
    connect(f->edit, &QLineEdit::textChanged, this, &TuningMapTab::show_present_gains);
  }
  // The timer is set up here but not started: compute() starts it and finish() stops it, so
  // nothing is polled while no map is computed.
  poll_timer_.setInterval(kPollMs);
  connect(&poll_timer_, &QTimer::timeout, this, &TuningMapTab::poll);
}

TuningMapTab::~TuningMapTab() = default;

// Makes the controls of one axis without placing them; add_axis_row() does that later. The lower
// end starts at 0, the upper end at the value given.
TuningMapTab::AxisControls TuningMapTab::make_axis(const QString& name, regsim::Gain gain, double to) {
  // Every axis has its "od", "do" and "skala log.": the row's name comes
  // first in what a screen reader says of them, as a sighted user reads
  // the row.
  AxisControls axis{gain_list(this, gain), ParamField(this, 0.0, name + " od"), ParamField(this, to, name + " do"),
                    new QCheckBox("skala log.", this)};
  axis.gain->setAccessibleName(name);
  axis.log->setAccessibleName(name + " skala log.");
  fit_width(axis.from.edit, 6);
  fit_width(axis.to.edit, 6);
  return axis;
}

void TuningMapTab::add_axis_row(QGridLayout* grid, int row, const QString& name, AxisControls& axis) {
  auto* label = new QLabel(name);
  label->setBuddy(axis.gain);
  grid->addWidget(label, row, 0);
  grid->addWidget(axis.gain, row, 1);
  // "od" and "do" name the fields only with the row's name before them,
  // which the fields' own names carry.
  grid->addWidget(new QLabel("od"), row, 2);
  grid->addWidget(axis.from.edit, row, 3);
  grid->addWidget(new QLabel("do"), row, 4);
  grid->addWidget(axis.to.edit, row, 5);
  grid->addWidget(axis.log, row, 6);
}

// Lays the controls out in a grid of eight columns and returns it in a holder without a parent,
// which the caller must add to a layout. Adding the controls to the grid moves them from the tab
// to the holder in Qt's parent tree, so from then on the holder owns them.
QWidget* TuningMapTab::build_controls() {
  auto* holder = new QWidget;
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  add_axis_row(grid, 0, "Oś X:", x_axis);
  add_axis_row(grid, 1, "Oś Y:", y_axis);

  // The work grows with the square of this number: from 10 × 10 = 100 points up to 400 × 400 =
  // 160,000.
  resolution->setRange(10, 400);
  resolution->setValue(kDefaultResolution);
  resolution->setAccessibleName("Rozdzielczość:");
  // The items are added in the order of kMapFigures, because request() uses the position in the
  // list as an index into that array.
  for (const regsim::MapFigure f : regsim::kMapFigures) figure->addItem(tab_text(regsim::figure_name(f)));
  figure->setAccessibleName("Wskaźnik:");
  fit_width(duration.edit, 6);
  // The spin box's own editor is what a screen reader lands on.
  resolution->findChild<QLineEdit*>()->setAccessibleName("Rozdzielczość:");
  // Below the axes, not beside them: the tab must fit a window of the
  // smallest size.
  auto* settings = new QHBoxLayout;
  const auto add_labelled = [settings](const QString& text, QWidget* widget) {
    auto* label = new QLabel(text);
    label->setBuddy(widget);
    settings->addWidget(label);
    settings->addWidget(widget);
  };
  add_labelled("Rozdzielczość:", resolution);
  add_labelled("Wskaźnik:", figure);
  add_labelled("Czas przebiegu [s]:", duration.edit);
  settings->addStretch(1);
  grid->addLayout(settings, 2, 0, 1, 8);

  compute_button->setAccessibleName(compute_button->text());
  // Named for the map: the window has an "Anuluj" of its own, for reading
  // a file.
  cancel_button->setAccessibleName(cancel_button->text());
  cancel_button->setEnabled(false);
  progress->setAccessibleName("Postęp mapy");
  // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar gets 0 to 1 and stands
  // at 0. compute() sets the real range.
  progress->setRange(0, 1);
  progress->setValue(0);
  auto* actions = new QHBoxLayout;
  actions->addWidget(compute_button);
  actions->addWidget(progress, 1);
  actions->addWidget(cancel_button);
  // Keeps the layout from squeezing the button below the width its text needs.
  compute_button->setMinimumWidth(compute_button->sizeHint().width());
  export_button->setAccessibleName(export_button->text());
  actions->addWidget(export_button);
  grid->addLayout(actions, 3, 0, 1, 8);

  best_point->setReadOnly(true);
  best_point->setAccessibleName("Najlepszy punkt:");
  auto* best_label = new QLabel("Najlepszy punkt:");
  best_label->setBuddy(best_point);
  grid->addWidget(best_label, 4, 0, 1, 2);
  grid->addWidget(best_point, 4, 2, 1, 6);
  // The axis rows end at column 6, so the empty column 7 takes the spare width and keeps their
  // controls together on the left.
  grid->setColumnStretch(7, 1);
  return holder;
}

void TuningMapTab::add_tooltips() {
  for (AxisControls* axis : {&x_axis, &y_axis}) {
    axis->gain->setToolTip("Nastawa zmieniana wzdłuż tej osi; trzecia nastawa pozostaje taka, jak w jej polu.");
    axis->from.edit->setToolTip("Najmniejsza wartość nastawy na osi.");
    axis->to.edit->setToolTip("Największa wartość nastawy na osi.");
    axis->log->setToolTip("Punkty rozłożone równo w skali logarytmicznej; zakres musi być powyżej zera.");
  }
  resolution->setToolTip("Liczba punktów na każdej osi; mapa liczy jeden przebieg na punkt.");
  figure->setToolTip("Wskaźnik jakości pokazany kolorem; najlepszy punkt to najmniejsza wartość wśród stabilnych.");
  duration.edit->setToolTip("Długość przebiegu od spoczynku w każdym punkcie mapy.");
  compute_button->setToolTip("Liczy mapę w tle, na wszystkich rdzeniach, dla obecnego obiektu, ograniczeń, dt i "
                             "wartości zadanej; poprzednia mapa zostaje do końca obliczeń.");
  cancel_button->setToolTip("Przerywa obliczanie; zostaje poprzednia mapa.");
  progress->setToolTip("Policzone punkty mapy.");
  export_button->setToolTip("Zapisuje mapę, jak jest pokazana, do pliku PNG, SVG lub PDF (także Ctrl+E na tej karcie).");
  best_point->setToolTip("Punkt o najmniejszym wskaźniku wśród stabilnych (ρ < 1).");
  pointer_readout->setToolTip("Nastawy i wskaźnik w punkcie pod wskaźnikiem myszy; kliknięcie wpisuje nastawy "
                              "do pól, a „Zastosuj regulator” je zatwierdza.");
  plot->setToolTip("Kliknięcie wpisuje nastawy punktu do pól regulatora.");
}

// Reads all the controls into one request, or reports why it is refused and returns nothing.
// Fields read with read() fall back to their defaults when the text is not a number: an empty "do"
// of the X axis counts as 10. The one resolution serves both axes.
std::optional<regsim::MapRequest> TuningMapTab::request() {
  regsim::MapRequest r;
  r.base = base_();
  r.x = {gain_of(x_axis.gain), x_axis.from.read(), x_axis.to.read(), resolution->value(), x_axis.log->isChecked()};
  r.y = {gain_of(y_axis.gain), y_axis.from.read(), y_axis.to.read(), resolution->value(), y_axis.log->isChecked()};
  // A combo box with nothing chosen has the index -1, which as an unsigned index would lie far
  // outside the array; max turns it into the first figure.
  r.figure = regsim::kMapFigures[static_cast<std::size_t>(std::max(0, figure->currentIndex()))];
  r.duration = duration.read();
  if (const std::string reason = regsim::map_refusal_text(r.refusal()); !reason.empty()) {
    emit status_message("Mapa nastaw: " + tab_text(reason) + ".");
    return std::nullopt;
  }
  return r;
}

// Does nothing while a map is being computed or when the request is refused. The old map_ is left
// alone here, so it can still be read and picked from until finish() replaces it.
void TuningMapTab::compute() {
  if (computation_) return;
  const std::optional<regsim::MapRequest> r = request();
  if (!r) return;
  computation_ = std::make_unique<MapComputation>(*r);
  // The bar counts grid points, the same unit in which poll() reports done(). At the default
  // resolution it runs to 10,000.
  progress->setRange(0, static_cast<int>(r->points()));
  progress->setValue(0);
  compute_button->setEnabled(false);
  cancel_button->setEnabled(true);
  elapsed_.start();
  poll_timer_.start();
  // Only a warning, given after the start: the map is computed all the same.
  if (r->base.setpoint == regsim::SetpointKind::Constant && r->base.sp_base == 0) {
    emit status_message("Mapa nastaw: stała wartość zadana 0 nie wytrąca pętli ze spoczynku, więc wszystkie punkty "
                        "wyjdą jednakowe; ustaw „Baza:” różną od zera.");
  }
}

// Only asks the computation to stop. computation_ stays set until poll() sees it finished, so
// compute() still refuses a new map in between; the button is disabled because the request has
// already been made.
void TuningMapTab::cancel() {
  if (!computation_) return;
  computation_->cancel();
  cancel_button->setEnabled(false);
}

// Runs on the timer in the tab's own thread, so finish() may touch the widgets directly.
void TuningMapTab::poll() {
  if (!computation_) return;
  progress->setValue(static_cast<int>(computation_->done()));
  if (computation_->finished()) finish();
}

// Ends a computation, whether it was completed, cancelled or failed, and makes the controls ready
// for the next one.
void TuningMapTab::finish() {
  poll_timer_.stop();
  // Everything needed from the computation is fetched before reset() destroys it.
  const bool cancelled = computation_->cancelled();
  std::optional<regsim::TuningMap> map = computation_->take();
  const QString failure = QString::fromStdString(computation_->failure());
  computation_.reset();
  compute_button->setEnabled(true);
  cancel_button->setEnabled(false);
  // The missing map decides, not the cancelled flag, which only chooses the message. Returning
  // here leaves map_, the plot and the best point as they were.
  if (!map) {
    progress->setValue(0);
    emit status_message(cancelled ? "Obliczanie mapy przerwano; pozostała poprzednia mapa."
                                  : "Nie policzono mapy: " + failure + ".");
    return;
  }
  // map_ must be set before show_present_gains(), which reads its axes, and the plot must have the
  // new map before the cross is placed on it.
  map_ = std::move(map);
  plot->show_map(*map_);
  show_present_gains();
  best_point->setText(QString::fromStdString(regsim::best_point_text(*map_)));
  if (!map_->best) best_point->setText("brak stabilnego punktu z określonym wskaźnikiem");
  // Shows the start of a text longer than the field; setText() leaves the cursor at the end.
  best_point->setCursorPosition(0);
  // The time is in seconds with one decimal: 12,340 ms reads 12.3. It runs from the start in
  // compute() to this point, so it includes the wait for the last poll.
  QString note = QString("Mapa nastaw: %1 × %2 punktów w %3 s.")
                     .arg(map_->request.x.count)
                     .arg(map_->request.y.count)
                     .arg(elapsed_.elapsed() / 1000.0, 0, 'f', 1);
  // Failed runs do not discard the map: it is shown, and the reason is added to the message.
  if (!map_->failure.empty()) note += " Część przebiegów zatrzymała się: " + QString::fromStdString(map_->failure);
  emit status_message(note);
}

// Kp leaves the switch for the final return, so each path yields a field, and with no default
// label a compiler can warn about an enumerator not handled here.
ParamField* TuningMapTab::field_of(regsim::Gain gain) const {
  switch (gain) {
    case regsim::Gain::Ki:
      return fields_.ki;
    case regsim::Gain::Kd:
      return fields_.kd;
    case regsim::Gain::Kp:
      break;
  }
  return fields_.kp;
}

// The axes come from the map shown: if it spans Kp and Ki, choosing Kd in a list does not move the
// cross until a new map is done. The strict read matters too: while a field holds no number the
// cross is removed, where read() would put it at a default the user never typed.
void TuningMapTab::show_present_gains() {
  if (!map_) return;
  const auto x = field_of(map_->request.x.gain)->read_strict();
  const auto y = field_of(map_->request.y.gain)->read_strict();
  plot->show_present(x && y ? std::optional(regsim::GainPoint{*x, *y}) : std::nullopt);
}

// Needs a map in map_ and indices within its grid; hover() and pick() make sure of both by way of
// point_at().
QString TuningMapTab::point_text(int ix, int iy) const {
  const regsim::MapRequest& r = map_->request;
  const double value = map_->figure[map_->index(ix, iy)];
  // All six texts go into one arg() call, which fills the places in a single pass. With chained
  // calls, a percent sign followed by a digit in an inserted text could be taken for a place still
  // to be filled.
  QString text = QString("%1 = %2, %3 = %4: %5 = %6")
                     .arg(regsim::gain_name(r.x.gain), gain_text(r.x.value(ix)), regsim::gain_name(r.y.gain),
                          gain_text(r.y.value(iy)), tab_text(regsim::figure_name(r.figure)),
                          QString::fromStdString(regsim::figure_text(value, regsim::figure_unit(r.figure))));
  if (!map_->stable(ix, iy)) {
    text += QString(" (niestabilna, ρ = %1)").arg(gain_text(map_->radius[map_->index(ix, iy)]));
  }
  return text;
}

// Off the grid, or before the first map, the readout is emptied, so it does not keep the values of
// a point the pointer has left.
void TuningMapTab::hover(QMouseEvent* event) {
  const auto point = map_ ? plot->point_at(event->position()) : std::nullopt;
  pointer_readout->setText(point ? point_text(point->first, point->second) : QString());
}

void TuningMapTab::pick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !map_) return;
  const auto point = plot->point_at(event->position());
  if (!point) return;
  const regsim::MapRequest& r = map_->request;
  // The gains of the point exactly: applied, they run the loop the map
  // computed there.
  field_of(r.x.gain)->write(r.x.value(point->first));
  field_of(r.y.gain)->write(r.y.value(point->second));
  emit status_message("Wpisano " + point_text(point->first, point->second) +
                      "; nastawy zatwierdza „Zastosuj regulator”.");
}
