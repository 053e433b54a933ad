// Widget side of the window: frames, layouts and wiring.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "control_system_gui.h"
#include "loop_context_cache.h"
#include "loop_quality_monitor.h"
#include "plot_view.h"
#include "quality_figures_frame.h"
#include "setting_names.h"

namespace {

// Swallows Enter in an editable list: a typed text is not a selection and
// must not be added to the list or picked from it.
class IgnoreEnter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Width of a field `chars` characters wide, as a terminal would count them.
int char_width(const QWidget* w, int chars) {
  return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

// A list turned by the wheel while the pointer merely passes over it would
// change a setting (a preset overwrites the plant and applies it): the wheel
// reaches a list only while the list has the keyboard focus.
class WheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && !widget->hasFocus()) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

void guard_wheel(QComboBox* list) {
  // A click or Tab gives the focus, the wheel does not.
  list->setFocusPolicy(Qt::StrongFocus);
  list->installEventFilter(new WheelOnlyWithFocus(list));
}

// Wide enough for the longest item with the list's frame and arrow, so no
// item shows cut off.
void fit_to_items(QComboBox* list) {
  int widest = 0;
  for (int i = 0; i < list->count(); ++i) {
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
  }
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = list->isEditable();
  const QSize text(widest + list->fontMetrics().horizontalAdvance(QLatin1Char('0')), list->sizeHint().height());
  const int fitted = list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, list).width();
  list->setFixedWidth(std::max(fitted, char_width(list, 12)));
}


QLabel* label_for(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

QPushButton* make_button(const QString& text) {
  auto* button = new QPushButton(text);
  button->setAccessibleName(text);
  return button;
}

// A grid of "label field" pairs; 2 px around each cell, labels aligned left.
void add_pair(QGridLayout* grid, int row, int column, ParamField& field, int width_chars) {
  field.edit->setFixedWidth(char_width(field.edit, width_chars));
  grid->addWidget(label_for(field.label, field.edit), row, column, Qt::AlignLeft);
  grid->addWidget(field.edit, row, column + 1, Qt::AlignLeft);
}

}  // namespace

void ControlSystemGUI::_build_ui() {
  for (QComboBox* list : {ctrl_type, sp_type, model_type, anti_windup_list, pacer.list}) guard_wheel(list);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);

  auto* left = new QGroupBox("Parametry sterowania");
  auto* left_frame = new QVBoxLayout(left);
  left_frame->setContentsMargins(0, 0, 0, 0);
  left_frame->addWidget(build_settings_scroller());
  left->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);

  auto* right = new QGroupBox("Wykresy");
  auto* right_column = new QVBoxLayout(right);
  right_column->setContentsMargins(5, 5, 5, 5);
  right_column->addWidget(build_plot_side());

  outer->addWidget(left, 0);
  outer->addWidget(right, 1);
  add_tooltips();
  mark_setpoint_fields();
  connect(sp_type, &QComboBox::currentTextChanged, this, &ControlSystemGUI::mark_setpoint_fields);
  connect(sp_type->lineEdit(), &QLineEdit::textChanged, this, &ControlSystemGUI::mark_setpoint_fields);
  // A click on a button leaves the keyboard where it was, so Space after
  // "Reset" or "Zastosuj regulator" still means Start/Pauza instead of
  // pressing that button again; Tab still reaches every button.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setFocusPolicy(Qt::TabFocus);
  // Not the first list: Space on a fresh window would type a blank into
  // "Typ:" and turn the PID into a two-position controller.
  start_button->setFocus();
}

QWidget* ControlSystemGUI::build_settings_scroller() {
  auto* settings = new QWidget;
  auto* column = new QVBoxLayout(settings);
  // Tight, so that every setting shows unscrolled at the written 1100 × 700.
  column->setContentsMargins(2, 0, 2, 0);
  column->setSpacing(0);
  column->addWidget(build_controller_frame());
  column->addWidget(build_plant_frame());
  column->addWidget(build_simulation_frame());
  column->addStretch(1);

  // On a low or scaled screen the settings scroll instead of being cut off
  // or pushing the window past the screen; never sideways.
  auto* scroller = new QScrollArea;
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click on a button inside must not hand the keyboard to the scroller,
  // or Space after "Zastosuj regulator" would scroll instead of starting.
  scroller->setFocusPolicy(Qt::NoFocus);
  scroller->setWidget(settings);
  const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
  scroller->setMinimumWidth(settings->minimumSizeHint().width() + bar);
  scroller->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
  return scroller;
}

QWidget* ControlSystemGUI::build_controller_frame() {
  auto* frame = new QGroupBox("Regulator");
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);

  fit_to_items(ctrl_type);
  auto* type_cell = new QHBoxLayout;
  type_cell->addWidget(label_for("Typ:", ctrl_type));
  type_cell->addWidget(ctrl_type);
  grid->addLayout(type_cell, 0, 0, Qt::AlignLeft);
  apply_controller_button = make_button("Zastosuj regulator");
  grid->addWidget(apply_controller_button, 0, 1);

  build_pid_group();
  build_two_position_group();
  pid_group->hide();
  two_position_group->hide();
  grid->addWidget(pid_group, 1, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(two_position_group, 1, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(controller_switch, 2, 0, 1, 2, Qt::AlignLeft);

  connect(apply_controller_button, &QPushButton::clicked, this, &ControlSystemGUI::apply_controller);
  connect(ctrl_type, &QComboBox::activated, this, &ControlSystemGUI::update_controller_fields);
  ctrl_type->lineEdit()->installEventFilter(new IgnoreEnter(ctrl_type));
  update_controller_fields();
  return frame;
}

QWidget* ControlSystemGUI::build_pid_group() {
  pid_group = new QGroupBox;
  auto* pid_grid = new QGridLayout(pid_group);
  pid_grid->setContentsMargins(4, 2, 4, 2);
  pid_grid->setVerticalSpacing(2);
  add_pair(pid_grid, 0, 0, kp, 6);
  add_pair(pid_grid, 0, 2, Ti, 6);
  add_pair(pid_grid, 1, 0, Td, 6);
  add_pair(pid_grid, 2, 0, u_min, 6);
  add_pair(pid_grid, 2, 2, u_max, 6);
  fit_to_items(anti_windup_list);
  pid_grid->addWidget(label_for("Anti-windup:", anti_windup_list), 3, 0, Qt::AlignLeft);
  pid_grid->addWidget(anti_windup_list, 3, 1, 1, 3, Qt::AlignLeft);
  // Beside Kd, where the row had room: a row of its own made the column
  // scroll at the written window size.
  add_pair(pid_grid, 1, 2, tt, 6);
  // Tt is the time constant of tracking alone.
  const auto follow_mode = [this] {
    tt.edit->setEnabled(anti_windup_of(anti_windup_list->currentText()) == regsim::AntiWindup::Tracking);
  };
  follow_mode();
  connect(anti_windup_list, &QComboBox::currentTextChanged, this, follow_mode);
  return pid_group;
}

QWidget* ControlSystemGUI::build_two_position_group() {
  two_position_group = new QGroupBox;
  // The thresholds stacked, and beside them the two output levels.
  auto* columns = new QHBoxLayout(two_position_group);
  columns->setContentsMargins(4, 2, 4, 2);
  for (const auto& pair : {std::pair{&x_min, &x_max}, std::pair{&u_off, &u_on}}) {
    auto* column = new QVBoxLayout;
    for (ParamField* field : {pair.first, pair.second}) {
      column->addWidget(label_for(field->label, field->edit), 0, Qt::AlignLeft);
      column->addWidget(field->edit, 0, Qt::AlignLeft);
    }
    columns->addLayout(column);
  }
  return two_position_group;
}

QWidget* ControlSystemGUI::build_equation_picture() {
  equation_picture = new QLabel;
  const QPixmap picture("img/obraz_rowanie_2_rzedu.png");
  if (picture.isNull()) {
    equation_picture->setText("(Brak obrazu równania)");
  } else {
    equation_picture->setPixmap(picture.scaled(230, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    equation_picture->setContentsMargins(0, 0, 0, 0);
  }
  return equation_picture;
}

QWidget* ControlSystemGUI::build_plant_frame() {
  auto* frame = new QGroupBox("Obiekt");
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(6, 2, 6, 2);
  column->setSpacing(2);
  column->addWidget(build_equation_picture(), 0, Qt::AlignLeft);

  auto* model_row = new QHBoxLayout;
  model_row->setContentsMargins(5, 0, 5, 0);
  model_row->setSpacing(10);
  model_row->addWidget(label_for("Typ obiektu:", model_type));
  model_row->addWidget(model_type);
  model_row->addStretch(1);
  column->addLayout(model_row);
  // Attached after the menu shows its first text, so building the window
  // applies no plant parameters.
  connect(model_type, &QComboBox::activated, this, &ControlSystemGUI::set_model_parameters);

  auto* params = new QGroupBox("Parametry modelu (a, b, c, k)");
  auto* grid = new QGridLayout(params);
  grid->setContentsMargins(10, 2, 10, 2);
  grid->setVerticalSpacing(2);
  add_pair(grid, 0, 0, a, 6);
  add_pair(grid, 0, 2, b, 6);
  add_pair(grid, 1, 0, c, 6);
  add_pair(grid, 1, 2, k, 6);
  apply_params_button = make_button("Zastosuj parametry");
  grid->addWidget(apply_params_button, 0, 4);
  connect(apply_params_button, &QPushButton::clicked, this, &ControlSystemGUI::set_model_parameters);
  column->addWidget(params);

  auto* delay_row = new QHBoxLayout;
  delay_row->setContentsMargins(10, 0, 10, 0);
  delay.edit->setFixedWidth(char_width(delay.edit, 6));
  delay_row->addWidget(label_for(delay.label, delay.edit));
  delay_row->addWidget(delay.edit);
  delay_row->addStretch(1);
  column->addLayout(delay_row);
  return frame;
}

QWidget* ControlSystemGUI::build_simulation_frame() {
  auto* frame = new QGroupBox("Symulacja");
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(6, 2, 6, 2);
  // Rows close together, so the column fits a 700 px window unscrolled.
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);

  fit_to_items(sp_type);
  grid->addWidget(label_for("Typ SP:", sp_type), 0, 0, Qt::AlignLeft);
  grid->addWidget(sp_type, 0, 1, 1, 3, Qt::AlignLeft);
  add_pair(grid, 1, 0, sp_base, 6);
  add_pair(grid, 1, 2, sp_amp, 6);
  add_pair(grid, 2, 0, sp_freq, 6);
  add_pair(grid, 2, 2, dt, 6);
  add_pair(grid, 3, 0, window_length, 6);
  // How a run goes: its length and where it starts from, then its pace.
  add_pair(grid, 4, 0, run_length, 6);
  grid->addWidget(start_from_rest, 4, 2, 1, 2, Qt::AlignLeft);
  add_pace_choice(grid, 5);
  add_disturbances(grid, 6);

  // Every write of the setpoint type moves the time origin: a choice from
  // the list (the one already shown included) and every edit of the text.
  connect(sp_type, &QComboBox::activated, this, &ControlSystemGUI::reset_sp_time);
  connect(sp_type->lineEdit(), &QLineEdit::textEdited, this, &ControlSystemGUI::reset_sp_time);
  sp_type->lineEdit()->installEventFilter(new IgnoreEnter(sp_type));
  return frame;
}

void ControlSystemGUI::add_disturbances(QGridLayout* grid, int row) {
  // The noise on the measurement, then the load step on the plant's input.
  grid->addWidget(enable_noise, row, 0, 1, 2, Qt::AlignLeft);
  noise_amp.edit->setFixedWidth(char_width(noise_amp.edit, 6));
  grid->addWidget(label_for(noise_amp.label, noise_amp.edit), row + 1, 0, Qt::AlignLeft);
  grid->addWidget(noise_amp.edit, row + 1, 1, Qt::AlignLeft);
  grid->addWidget(enable_load, row + 2, 0, 1, 2, Qt::AlignLeft);
  add_pair(grid, row + 3, 0, load_amp, 6);
  add_pair(grid, row + 3, 2, load_time, 6);
}

QWidget* ControlSystemGUI::build_switch_frame() {
  auto* switches = new QGroupBox("Widoczne wykresy i odczyt");
  auto* lines = new QVBoxLayout(switches);
  lines->setContentsMargins(6, 2, 6, 4);
  lines->setSpacing(2);
  auto* row = new QHBoxLayout;
  lines->addLayout(row);
  row->setSpacing(5);
  for (QCheckBox* box : {show_y, show_u, show_e, show_sp}) row->addWidget(box);
  row->addSpacing(20);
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

QWidget* ControlSystemGUI::build_plot_side() {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  buttons->setContentsMargins(0, 10, 0, 10);
  start_button = make_button("Start");
  pause_button = make_button("Pauza");
  reset_button = make_button("Reset");
  save_button = make_button("Zapisz CSV");
  load_button = make_button("Wczytaj CSV");
  close_button = make_button("Zamknij");
  for (QPushButton* b : {start_button, pause_button, reset_button, save_button, load_button}) buttons->addWidget(b);
  add_exercise_button(buttons);
  buttons->addStretch(1);
  buttons->addWidget(close_button);
  column->addLayout(buttons);

  // The switches, readouts, plot tools and figures belong to the plots:
  // they share the tab "Przebiegi", which leaves "Analiza" the whole height.
  auto* runs = new QWidget;
  auto* runs_column = new QVBoxLayout(runs);
  runs_column->setContentsMargins(4, 4, 4, 4);
  runs_column->addWidget(build_switch_frame());
  runs_column->addWidget(quality_figures = new QualityFiguresFrame);
  plot = new PlotView(run_.series(), plot_index);
  runs_column->addWidget(plot, 1);
  column->addWidget(wrap_in_tabs(runs), 1);

  connect(start_button, &QPushButton::clicked, this, &ControlSystemGUI::start);
  connect(pause_button, &QPushButton::clicked, this, &ControlSystemGUI::toggle_pause);
  connect(reset_button, &QPushButton::clicked, this, &ControlSystemGUI::reset_sim);
  connect(save_button, &QPushButton::clicked, this, &ControlSystemGUI::save_csv);
  connect(load_button, &QPushButton::clicked, this, &ControlSystemGUI::load_csv);
  connect(close_button, &QPushButton::clicked, this, [this] {
    if (root_) root_->close();
  });
  for (QCheckBox* box : {show_y, show_u, show_e, show_sp}) {
    connect(box, &QCheckBox::toggled, this, &ControlSystemGUI::_redraw);
  }
  connect(plot, &QCustomPlot::mouseMove, this, &ControlSystemGUI::_on_mouse_move);
  wire_plot_tools();
  _rebuild_axes();
  quality_monitor = new LoopQualityMonitor(
      run_.series(), plot, quality_figures,
      [this, rests = std::make_shared<regsim::LoopContextCache>()] {
        return rests->context(run_, controller_switch->isChecked());
      },
      root_ ? root_->statusBar() : nullptr);
  return holder;
}
