/*
 * Builds the tab that plots the run of a control loop and ties its switches, readouts and buttons
 * to the plot. The constructor makes the check boxes and pointer readouts; build() creates the
 * plot, the tool buttons, the cursors and the quality monitor, so calls that reach plot_, cursors,
 * navigation or the menu actions have to wait for it. Switch changes go through _redraw, and
 * pointer moves through _on_mouse_move into the two readouts. The series and index are borrowed
 * and must outlive the pane, while the reference run is held in reference_ and the plot gets
 * pointers to it. Loading a reference and exporting are passed on as signals.
 */
#include "window/plot_pane.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "window/form_widgets.h"
#include "window/loop_quality_monitor.h"
#include "window/menu_button_accessible.h"
#include "plot/plot_cursors.h"
#include "plot/plot_navigation.h"
#include "text/polish_count.h"
#include "window/quality_figures_frame.h"
#include "plot/readout.h"

namespace {

QString fixed2(double x) { return QString::fromStdString(regsim::format_fixed2(x)); }

QString reference_samples_text(std::size_t count) { return QString::fromStdString(regsim::polish_count(count, regsim::kSamples)); }

QAction* make_action(QMenu* menu, const QString& text) {
  QAction* action = menu->addAction(text);
  // Menu entries are read by their text too; kept equal on purpose.
  action->setObjectName(text);
  return action;
}

// Takes a u"" literal, which QStringView wraps without building a QString.
const ExerciseKey& pane_key(const char16_t* dotted) { return exercise_key(QStringView(dotted)); }

}  // namespace

PlotPane::PlotPane(QWidget* owner, const regsim::RunSeries& series, regsim::PlotIndex& index, StatusNotes& notes)
    : QObject(),
      owner_(owner),
      series_(series),
      index_(index),
      notes_(notes),
      show_y(make_check_box(owner, pane_key(u"plots.y"))),
      show_u(make_check_box(owner, pane_key(u"plots.u"))),
      show_e(make_check_box(owner, pane_key(u"plots.e"))),
      show_sp(make_check_box(owner, pane_key(u"plots.sp"))),
      show_p(make_check_box(owner, "P", false)),
      show_i(make_check_box(owner, "I", false)),
      show_d(make_check_box(owner, "D", false)),
      time_readout(new QLineEdit(owner)),
      value_readout(new QLineEdit(owner)) {
  time_readout->setReadOnly(true);
  time_readout->setAccessibleName("t:");
  value_readout->setReadOnly(true);
  value_readout->setAccessibleName("wartość:");
}

// The order of steps matters: build_switch_frame makes the buttons, menu actions and A–B fields
// that wire_plot_tools and add_tooltips use, and plot_ must exist before anything is connected to
// it. The returned widget has no parent, so the caller has to place it in one.
QWidget* PlotPane::build(std::function<regsim::LoopContext()> context, QStatusBar* status_bar) {
  // The switches, readouts, plot tools and figures belong to the plots:
  // they share the tab "Przebiegi", which leaves "Analiza" the whole height.
  auto* runs = new QWidget;
  auto* runs_column = new QVBoxLayout(runs);
  runs_column->setContentsMargins(4, 4, 4, 4);
  runs_column->addWidget(build_switch_frame());
  runs_column->addWidget(quality_figures_ = new QualityFiguresFrame);
  plot_ = new PlotView(series_, index_);
  runs_column->addWidget(plot_, 1);
  for (QCheckBox* box : {show_y, show_u, show_e, show_sp}) {
    connect(box, &QCheckBox::toggled, this, &PlotPane::_redraw);
  }
  for (QCheckBox* box : {show_p, show_i, show_d}) {
    box->setToolTip(QString("%1: część %2 wyjścia regulatora PID, cienką linią na wykresie u (włącza też wykres u); "
                            "w jednostkach u.")
                        .arg(box->text(), box->text() == "P"   ? "proporcjonalna Kp·(β·SP − y)"
                                          : box->text() == "I" ? "całkująca Ki·I"
                                                               : "różniczkująca D"));
    // The box already has its new state when toggled arrives. Switching u on from here fires that
    // box's own toggled, so one _redraw runs before pid_parts_wanted is emitted.
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      // The parts are drawn in the u panel: asking for one shows it.
      if (on && !show_u->isChecked()) show_u->setChecked(true);
      emit pid_parts_wanted(show_p->isChecked() || show_i->isChecked() || show_d->isChecked());
      _redraw();
    });
  }
  connect(plot_, &QCustomPlot::mouseMove, this, &PlotPane::_on_mouse_move);
  wire_plot_tools();
  _rebuild_axes();
  // The monitor is given the plot and the figures frame, so both must have been created above. The
  // context function is moved away here and is not to be used below.
  quality_monitor_ = new LoopQualityMonitor(series_, plot_, quality_figures_, std::move(context), status_bar);
  add_tooltips();
  return runs;
}

// Adding a box or readout to these rows makes the group box its parent in place of the owner given
// at construction.
QWidget* PlotPane::build_switch_frame() {
  auto* switches = new QGroupBox("Widoczne wykresy i odczyt");
  auto* lines = new QVBoxLayout(switches);
  lines->setContentsMargins(6, 2, 6, 4);
  lines->setSpacing(2);
  auto* row = new QHBoxLayout;
  lines->addLayout(row);
  row->setSpacing(5);
  for (QCheckBox* box : {show_y, show_u, show_e, show_sp, show_p, show_i, show_d}) row->addWidget(box);
  // Less room before the readout than there was: the parts' three boxes
  // must not widen the smallest window.
  row->addSpacing(8);
  row->addWidget(label_for("t:", time_readout));
  time_readout->setFixedWidth(char_width(time_readout, 8));
  row->addWidget(time_readout);
  row->addWidget(label_for("wartość:", value_readout));
  value_readout->setFixedWidth(char_width(value_readout, 10));
  row->addWidget(value_readout);
  row->addStretch(1);

  // Second line: the cursors and the tools that act on the plot.
  auto* tools = new QHBoxLayout;
  lines->addLayout(tools);
  tools->setSpacing(5);
  add_cursor_fields(tools);
  add_plot_tool_buttons(tools);
  tools->addStretch(1);
  return switches;
}

void PlotPane::add_plot_tool_buttons(QBoxLayout* row) {
  follow_button = make_button("Śledź na żywo");
  follow_button->setEnabled(false);  // the view follows the data from the start

  reference_button = make_button("Odniesienie");
  // QPushButton::setMenu does not take ownership, so the menu is made a child of the button and
  // goes with it.
  auto* menu = new QMenu(reference_button);
  menu->setAccessibleName("Odniesienie");
  keep_reference_action = make_action(menu, "Zachowaj jako odniesienie");
  load_reference_action = make_action(menu, "Wczytaj odniesienie");
  drop_reference_action = make_action(menu, "Usuń odniesienie");
  reference_button->setMenu(menu);
  MenuButtonAccessible::menu_set(reference_button);
  // The entries are brought up to date each time the menu opens, so keeping or dropping a
  // reference need not touch them.
  connect(menu, &QMenu::aboutToShow, this, [this] {
    keep_reference_action->setEnabled(!series_.empty());
    load_reference_action->setEnabled(reference_load_allowed_);
    drop_reference_action->setEnabled(reference_.series() != nullptr);
  });

  export_button = make_button("Eksportuj wykres");
  for (QPushButton* b : {follow_button, reference_button, export_button}) row->addWidget(b);

  // The buttons of a 1000 px window may shrink to their text with a little
  // room, instead of the style's minimum button width.
  for (QPushButton* b : {follow_button, reference_button, export_button}) {
    allow_narrow(b);
  }
}

void PlotPane::add_cursor_fields(QBoxLayout* row) {
  ab_time = new QLineEdit;
  ab_value = new QLineEdit;
  auto* label = new QLabel("A–B:");
  label->setBuddy(ab_time);
  row->addSpacing(10);
  row->addWidget(label);
  // The time field is named by the label before it, the value field by its
  // own grey text, the names a screen reader gives being what the eye sees.
  ab_time->setAccessibleName("A–B:");
  ab_value->setAccessibleName("Δwartość");
  // The first element spells out std::tuple so that the list has a type to deduce; the second is
  // converted to it.
  for (auto [field, name, chars] : {std::tuple{ab_time, "Δt", 7}, {ab_value, "Δwartość", 10}}) {
    field->setReadOnly(true);
    field->setPlaceholderText(name);
    // Room for so many digits plus 12 pixels for frame and margins: with digits 8 pixels wide the
    // Δt field gets 7 · 8 + 12 = 68 pixels.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    row->addWidget(field);
  }
}

// Runs once from build(), after both the plot and the tool row exist: the cursors are handed the
// A–B fields, and the connections need the buttons and menu actions.
void PlotPane::wire_plot_tools() {
  // A click on the plot takes the keyboard from a field, so the shortcuts
  // work again.
  plot_->setFocusPolicy(Qt::ClickFocus);
  navigation = new PlotNavigation(plot_, series_);
  cursors = new PlotCursors(plot_, series_, index_, ab_time, ab_value);
  // The button can be pressed only while the view has left the live data. Naming it as the context
  // ends the connection when the button is destroyed.
  connect(navigation, &PlotNavigation::following_changed, follow_button,
          [this](bool following) { follow_button->setEnabled(!following); });
  connect(follow_button, &QPushButton::clicked, this, &PlotPane::follow_live);
  connect(keep_reference_action, &QAction::triggered, this, &PlotPane::keep_reference);
  connect(load_reference_action, &QAction::triggered, this, &PlotPane::load_reference_requested);
  connect(drop_reference_action, &QAction::triggered, this, &PlotPane::drop_reference);
  connect(export_button, &QPushButton::clicked, this, &PlotPane::export_requested);
}

void PlotPane::follow_live() { navigation->follow_live(); }

void PlotPane::keep_reference() {
  const regsim::RunSeries& series = series_;
  if (series.empty()) {
    notes_.say("Brak próbek do zachowania jako odniesienie.");
    return;
  }
  // On failure the method returns before set_reference, so the plot goes on with the pointers it
  // had.
  if (!reference_.keep(series, index_)) {
    notes_.say("Za mało pamięci, aby zachować przebieg jako odniesienie; dotychczasowe odniesienie pozostało bez zmian.");
    return;
  }
  // The plot is given pointers into reference_, so they are handed over again after every
  // successful change of it.
  plot_->set_reference(reference_.series(), reference_.index());
  notes_.say(QString("Zachowano %1 jako odniesienie.").arg(reference_samples_text(series.size())));
}

void PlotPane::drop_reference() {
  if (!reference_.series()) return;
  // The plot lets go of the series before it is dropped.
  plot_->set_reference(nullptr, nullptr);
  reference_.clear();
  notes_.say("Usunięto odniesienie.");
}

// The values are matched by position, so their order must be that of the fields of
// PlotView::Switches; a swapped pair would still compile, all of them being bool.
PlotView::Switches PlotPane::current_switches() const {
  return {show_y->isChecked(), show_u->isChecked(), show_e->isChecked(), show_sp->isChecked(),
          show_p->isChecked(), show_i->isChecked(), show_d->isChecked()};
}

QStringList PlotPane::_active_axes() const { return PlotView::active_panels(current_switches()); }

// Rebuilds whatever the switches were before, unlike _redraw, which compares them first; build()
// uses it for the first set of panels.
void PlotPane::_rebuild_axes() { plot_->rebuild(current_switches()); }

void PlotPane::_redraw() {
  const PlotView::Switches now = current_switches();
  // New panels only when a switch changed; otherwise the lines follow the
  // series sample by sample.
  if (now != plot_->switches()) {
    plot_->rebuild(now);
  } else {
    plot_->sync();
  }
}

// Turns the pointer's pixel position into time and value on the axes of the panel under it, finds
// the sample nearest in time and shows that sample's figures. The value at the pointer only
// decides which of several curves is reported.
void PlotPane::_on_mouse_move(QMouseEvent* event) {
  const QString panel = plot_->panel_at(event->position());
  const regsim::RunSeries& series = series_;
  // Off the panels, or without samples, the readouts keep their last text. The check for an empty
  // series also guards the dereference of nearest_sample below.
  if (panel.isEmpty() || series.empty()) return;
  const QCPAxisRect* rect = plot_->panel_rect(panel);
  const double time = rect->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x());
  const double value = rect->axis(QCPAxis::atLeft)->pixelToCoord(event->position().y());
  const std::size_t i = *regsim::nearest_sample(series, index_, time);

  QString text;
  if (panel == "y" && show_y->isChecked()) {
    const double dy = std::abs(series.y_data()[i] - value);
    const double dsp = std::abs(series.sp_data()[i] - value);
    // The curve nearer to the pointer wins, and a tie goes to sp. With the pointer at 5.0, y = 4.8
    // and sp = 5.5 the distances are 0.2 and 0.5, so y is shown.
    text = dy < dsp ? "y=" + fixed2(series.y_data()[i]) : "sp=" + fixed2(series.sp_data()[i]);
  } else if (panel == "u" && show_u->isChecked()) {
    text = u_panel_readout(i, value);
  } else if (panel == "e" && show_e->isChecked()) {
    text = "e=" + fixed2(series.e_data()[i]);
  } else {
    return;
  }
  _update_entry(time_readout, fixed2(series.t_data()[i]));
  _update_entry(value_readout, text);
}

// Leaves the field read-only whatever it was before. The cursor goes back to the start because
// insert leaves it at the end, where a long text would show its tail.
void PlotPane::_update_entry(QLineEdit* entry, const QString& value) {
  entry->setReadOnly(false);
  entry->clear();
  entry->insert(value);
  entry->setCursorPosition(0);
  entry->setReadOnly(true);
}

// Has to follow build_switch_frame, since the A–B fields and the buttons are null until then.
void PlotPane::add_tooltips() {
  time_readout->setToolTip("t: czas próbki najbliższej wskaźnikowi myszy; w sekundach.");
  value_readout->setToolTip("wartość: wartość próbki najbliższej wskaźnikowi myszy na wykresie pod nim.");
  ab_time->setToolTip("A–B: Δt = t(B) − t(A), czas między kursorami; w sekundach. Shift+klik stawia kursor A, "
                      "Ctrl+klik kursor B, Esc usuwa oba.");
  ab_value->setToolTip("A–B: różnica wartości B − A na wykresie klikniętym ostatnio. Shift+klik stawia kursor A, "
                       "Ctrl+klik kursor B, Esc usuwa oba.");

  follow_button->setToolTip("Wraca do śledzenia danych po powiększeniu lub przesunięciu wykresu. Kółko myszy "
                            "powiększa oś czasu (z Ctrl oś wartości), przeciąganie przesuwa. Skrót: F.");
  reference_button->setToolTip("Przebieg odniesienia rysowany jaśniejszą linią do porównania: zachowanie "
                               "bieżącego, wczytanie z pliku CSV lub usunięcie.");
  export_button->setToolTip("Zapisuje wykres tak, jak jest widoczny, do pliku PNG, SVG lub PDF. Skrót: Ctrl+E.");
}

void PlotPane::clear_cursors() { cursors->clear(); }

// The arguments are moved from, so the plot is given the addresses held by reference_ and not
// those of the parameters.
void PlotPane::adopt_reference(regsim::RunSeries&& series, regsim::PlotIndex&& index) {
  reference_.adopt(std::move(series), std::move(index));
  plot_->set_reference(reference_.series(), reference_.index());
}

// The flag is stored as well as applied, because opening the menu sets the entry from it again.
// Setting the action at once also covers a menu that is already open.
void PlotPane::allow_reference_load(bool allowed) {
  reference_load_allowed_ = allowed;
  load_reference_action->setEnabled(allowed);
}

// The parts are borrowed: they must stay alive until another pointer or null is set. The readout
// and the plot get the same pointer, so the two agree on what is drawn; with null the readout
// reports u alone.
void PlotPane::set_pid_parts(const regsim::PidParts* parts) {
  pid_parts_ = parts;
  plot_->set_pid_parts(parts);
}

QString PlotPane::u_panel_readout(std::size_t i, double value) const {
  // u, or the part drawn beside it that lies nearest the pointer (u wins a tie).
  QString text = "u=" + fixed2(series_.u_data()[i]);
  if (!pid_parts_) return text;
  const std::size_t n = std::min(pid_parts_->size(), series_.size());
  // The parts may cover only the newest samples, and both columns end at the same sample. With 100
  // samples and 40 parts, i = 59 gives 99 < 100: no part exists there and u is reported.
  if (i + n < series_.size()) return text;
  // Counts back from the common end: with 100 samples and 40 parts, i = 70 gives k = 40 − 30 = 10.
  // The check above keeps the subtraction from going below zero.
  const std::size_t k = pid_parts_->size() - (series_.size() - i);
  double nearest = std::abs(series_.u_data()[i] - value);
  const std::pair<QCheckBox*, const std::deque<double>*> parts[] = {
      {show_p, &pid_parts_->p()}, {show_i, &pid_parts_->i()}, {show_d, &pid_parts_->d()}};
  for (const auto& [box, column] : parts) {
    const double v = (*column)[k];
    if (!box->isChecked() || !(std::abs(v - value) < nearest)) continue;
    nearest = std::abs(v - value);
    text = box->text() + "=" + fixed2(v);
  }
  return text;
}

void PlotPane::set_model_curve(const QVector<double>& t, const QVector<double>& y, const QString& name) {
  plot_->set_model_curve(t, y, name);
}

// Finds a box by the dotted key kept in its property. Null is a normal answer: it marks a flag
// that belongs to no plot switch, and both callers skip it.
QCheckBox* PlotPane::box_of(const ExerciseKey& key) const {
  for (QCheckBox* box : {show_y, show_u, show_e, show_sp}) {
    if (box->property(kSettingProperty).toString() == key.dotted()) return box;
  }
  return nullptr;
}

// Once build() has connected the boxes, each one whose state changes here fires toggled and so
// redraws the plot.
void PlotPane::show_switches(const Exercise& exercise) {
  for (const ExerciseKey& key : exercise_keys()) {
    if (QCheckBox* box = key.kind == ExerciseKey::Kind::Flag ? box_of(key) : nullptr) {
      box->setChecked(key.at<bool>(exercise));
    }
  }
}

// Writes through the reference that at<bool> gives into the exercise; settings without a box here
// keep their values.
void PlotPane::put_switches(Exercise& exercise) const {
  for (const ExerciseKey& key : exercise_keys()) {
    if (QCheckBox* box = key.kind == ExerciseKey::Kind::Flag ? box_of(key) : nullptr) {
      key.at<bool>(exercise) = box->isChecked();
    }
  }
}
