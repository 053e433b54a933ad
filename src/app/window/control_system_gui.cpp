// Settings side of the window: fields, controller and plant actions.
#include "control_system_gui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <iostream>
#include <limits>

#include "analysis_tab.h"
#include "menu_button_accessible.h"
#include "model_presets.h"
#include "polish_count.h"
#include "plot_view.h"
#include "setting_names.h"
#include "text_excerpt.h"

namespace {

constexpr double a_def = 0.0, b_def = 1.0, c_def = 1.0, k_def = 1.0;
constexpr double kp_def = 1.0, Ti_def = 0.0, Td_def = 0.0, u_min_def = -50.0, u_max_def = 50.0;
constexpr double x_min_def = 0.1, x_max_def = 0.1;
constexpr double sp_base_def = 0.0, sp_amp_def = 1.0, sp_freq_def = 0.1;
constexpr double dt_def = 0.05, window_length_def = 20.0, dist_amp_def = 0.05;
constexpr double delay_def = 0.0, tt_def = 1.0, u_off_def = 0.0, u_on_def = 1.0;
constexpr double load_amp_def = 0.0, load_time_def = 0.0;

QCheckBox* make_check_box(QWidget* parent, const QString& text, bool checked) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(checked);
  box->setAccessibleName(text);
  return box;
}

QComboBox* make_list(QWidget* parent, const QString& accessible_name, const QStringList& items, bool editable) {
  auto* list = new QComboBox(parent);
  list->setEditable(editable);
  // Typing a text and pressing Enter must not grow the list.
  list->setInsertPolicy(QComboBox::NoInsert);
  if (editable) {
    // A typed text is used as typed: completion would turn "pid" into "PID",
    // and leaving the field must not count as picking the matching item.
    list->setCompleter(nullptr);
    QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, list, nullptr);
  }
  list->addItems(items);
  list->setAccessibleName(accessible_name);
  return list;
}

// The item after the presets that selects none: the plant fields apply as
// they stand.
const QString own_parameters = "Własne parametry";

QStringList model_items() { return preset_names() << own_parameters; }

}  // namespace

ControlSystemGUI::ControlSystemGUI(QMainWindow* root, FileDialogs dialogs)
    : QWidget(root),
      a(this, a_def, "a:    "),
      b(this, b_def, "b:    "),
      c(this, c_def, "c:    "),
      k(this, k_def, "k:    "),
      kp(this, kp_def, "Kp:"),
      Ti(this, Ti_def, "Ki:"),
      Td(this, Td_def, "Kd:"),
      u_min(this, u_min_def, "u_min:"),
      u_max(this, u_max_def, "u_max:"),
      x_min(this, x_min_def, "x_min:"),
      x_max(this, x_max_def, "x_max:"),
      sp_base(this, sp_base_def, "Baza:"),
      sp_amp(this, sp_amp_def, "Amplituda:"),
      sp_freq(this, sp_freq_def, "Częstotliwość:"),
      dt(this, dt_def, "dt [s]:"),
      window_length(this, window_length_def, "Okno [s]:"),
      noise_amp(this, dist_amp_def, "Amplituda zakłócenia:"),
      run_length(this, std::numeric_limits<double>::infinity(), "Czas symulacji [s]:"),
      delay(this, delay_def, "Opóźnienie [s]:"),
      tt(this, tt_def, "Tt [s]:"),
      u_off(this, u_off_def, "u_wył:"),
      u_on(this, u_on_def, "u_zał:"),
      load_amp(this, load_amp_def, "Skok obciążenia:"),
      load_time(this, load_time_def, "od t [s]:"),
      ctrl_type(make_list(this, "Typ:", controller_type_names(), true)),
      sp_type(make_list(this, "Typ SP:", setpoint_type_names(), true)),
      model_type(make_list(this, "Typ obiektu:", model_items(), false)),
      anti_windup_list(make_list(this, "Anti-windup:", anti_windup_names(), false)),
      controller_switch(make_check_box(this, "Włącz regulator", false)),
      enable_noise(make_check_box(this, "Dodaj zakłócenie", false)),
      enable_load(make_check_box(this, "Zakłócenie obciążenia", false)),
      start_from_rest(make_check_box(this, "Start od spoczynku", false)),
      show_y(make_check_box(this, "y", true)),
      show_u(make_check_box(this, "u", false)),
      show_e(make_check_box(this, "e", false)),
      show_sp(make_check_box(this, "SP", true)),
      time_readout(new QLineEdit(this)),
      value_readout(new QLineEdit(this)),
      dialogs(std::move(dialogs)),
      root_(root),
      notes_([this](const QString& text) { put_on_status_line(text); }) {
  // Before any button is made: the entries of the "Odniesienie" menu are
  // its children for accessibility tools, which never see the popup.
  QAccessible::installFactory(&MenuButtonAccessible::create);
  run_length.allow_empty("(bez końca)");
  model_type->setPlaceholderText("Wybierz model");
  model_type->setCurrentIndex(-1);
  time_readout->setReadOnly(true);
  time_readout->setAccessibleName("t:");
  value_readout->setReadOnly(true);
  value_readout->setAccessibleName("wartość:");
  tick_timer.setSingleShot(true);
  // Coarse timers may fire 5 % early or late; the run is paced by this one.
  tick_timer.setTimerType(Qt::PreciseTimer);
  connect(&tick_timer, &QTimer::timeout, this, &ControlSystemGUI::_step);
  // The first controller and loop come from the starting texts.
  follow_settings();
  run_.rebuild_loop();
  run_.set_series_observer(&plot_index);
  _build_ui();
  build_file_loading();
  for (ParamField* field : param_fields()) {
    field->report = [this](const QString& note) { notes_.say(note); };
    // The note named a text that is gone.
    connect(field->edit, &QLineEdit::textChanged, this, [this, field] { clear_status_if(field->told_note()); });
  }
  // The status line is where a stopped run or a saved file is reported;
  // present from the start so the window does not change shape later.
  if (root_) {
    QStatusBar* bar = root_->statusBar();
    bar->setSizeGripEnabled(false);
    // Several notes of one action may not fit the line: the pointer shows
    // the whole text.
    connect(bar, &QStatusBar::messageChanged, bar, &QWidget::setToolTip);
    root_->setWindowIcon(QIcon(":/icons/regsim.png"));
  }
}

QSize ControlSystemGUI::initial_size(const QSize& available) {
  return QSize(1100, 700).boundedTo(available).expandedTo(kSmallestSize);
}

QList<ParamField*> ControlSystemGUI::param_fields() {
  QList<ParamField*> fields{&a,      &b,       &c,       &k,  &kp,           &Ti,        &Td,
                            &u_min,  &u_max,   &x_min,   &x_max, &sp_base,  &sp_amp,    &sp_freq,
                            &dt,     &window_length, &noise_amp, &run_length,
                            &delay,  &tt,      &u_off,   &u_on,  &load_amp, &load_time};
  if (analysis_tab) fields << &analysis_tab->settling_time;
  return fields;
}

void ControlSystemGUI::apply_controller() {
  const StatusNotes::Action action(notes_, false);
  // The run's settings already hold these values; reading the fields tells
  // of any that fell back to its default, as building the loop always has.
  dt.read();
  const QString type = ctrl_type->currentText();
  if (controller_kind_of(type) == regsim::ControllerKind::PID) {
    for (const ParamField* field : {&kp, &Ti, &Td, &u_min, &u_max}) field->read();
    if (anti_windup_of(anti_windup_list->currentText()) == regsim::AntiWindup::Tracking) tt.read();
  } else {
    // The fields still show the PID group after a typed type: say which
    // controller was built.
    if (type != controller_type_names()[1]) {
      notes_.say(QString("Typ „%1” nie jest „PID” — zbudowano regulator dwupozycyjny.").arg(text_excerpt(type)));
    }
    for (const ParamField* field : {&x_min, &x_max, &u_off, &u_on}) field->read();
  }
  for (const ParamField* field : {&k, &a, &b, &c, &delay}) field->read();
  // A new loop: the plant starts from rest and the controller's memory is new.
  run_.rebuild_loop();
  update_analysis();
}

void ControlSystemGUI::set_model_parameters() {
  const StatusNotes::Action action(notes_, false);
  const QString name = model_type->currentText();
  ParamField* const plant[] = {&a, &b, &c, &k};
  // The list is not editable: its index names the preset, and the items
  // after the presets ("Własne parametry") name none.
  const auto index = static_cast<std::size_t>(model_type->currentIndex());
  const std::optional<regsim::PlantParams> preset =
      index < regsim::model_presets.size() ? std::optional(regsim::model_presets[index].params) : std::nullopt;
  if (preset) {
    // Written over the fields as specified; typed values that differ are
    // lost, so that is said.
    bool replaced_typed = false;
    for (std::size_t i = 0; i < 4; ++i) {
      replaced_typed |= plant[i]->typed() && plant[i]->read_strict() != (*preset)[i];
      plant[i]->write((*preset)[i]);
    }
    if (replaced_typed) {
      notes_.say(QString("Zastosowano model „%1”: wpisane a, b, c, k zastąpiono wartościami modelu. Własne wartości "
                         "stosuje „Zastosuj regulator”.")
                     .arg(name));
    }
  } else if (name != own_parameters) {
    write_message("Model", "Model nie z listy");
  }
  // The failure message below tells of an unreadable field itself.
  for (const ParamField* field : {&k, &a, &b, &c}) field->read_unreported();
  // The dead time goes with the plant, but not into its message, whose line
  // on standard output stays as it was.
  delay.read();
  run_.apply_plant();
  update_analysis();

  // The confirmation quotes the fields as they stand, so a field that fell
  // back to its default is reported instead of silently confirmed.
  QStringList parts;
  bool failed = false;
  for (const ParamField* field : plant) {
    const auto value = field->read_strict();
    const QString letter = field->label.trimmed().chopped(1);
    if (value) {
      parts << letter + "=" + QString::fromStdString(regsim::format_number(*value));
    } else if (!failed) {
      failed = true;
      write_message("Błąd", "Nie udało się ustawić parametrów modelu: pole " + letter + " nie zawiera liczby („" +
                                field->edit->text() + "”), użyto wartości domyślnej " + field->default_text);
    } else {
      notes_.say(field->fallback_note());
    }
  }
  if (!failed) write_message("Sukces", "Ustawiono model: " + parts.join(", "));
}

void ControlSystemGUI::follow_settings() {
  regsim::RunSettings& s = run_.settings();
  const std::pair<ParamField*, double*> numbers[] = {
      {&a, &s.plant[0]},     {&b, &s.plant[1]},     {&c, &s.plant[2]},       {&k, &s.plant[3]},
      {&kp, &s.pid.kp},      {&Ti, &s.pid.ki},      {&Td, &s.pid.kd},        {&u_min, &s.pid.u_min},
      {&u_max, &s.pid.u_max}, {&x_min, &s.two_position.x_min}, {&x_max, &s.two_position.x_max},
      {&sp_base, &s.sp_base}, {&sp_amp, &s.sp_amp}, {&sp_freq, &s.sp_freq}, {&dt, &s.dt},
      {&window_length, &s.window}, {&noise_amp, &s.disturbance_amp},
      {&delay, &s.delay},     {&tt, &s.pid.tt},     {&u_off, &s.two_position.u_off}, {&u_on, &s.two_position.u_on},
      {&load_amp, &s.load.amplitude}, {&load_time, &s.load.time},
  };
  for (const auto& [field, setting] : numbers) take_field(*field, *setting);
  const auto take_lists = [this] {
    run_.settings().controller = controller_kind_of(ctrl_type->currentText());
    run_.settings().setpoint = setpoint_kind_of(sp_type->currentText());
    run_.settings().pid.anti_windup = anti_windup_of(anti_windup_list->currentText());
  };
  take_lists();
  connect(anti_windup_list, &QComboBox::currentTextChanged, this, take_lists);
  // An editable list's text is its line edit's, typed or picked.
  for (QComboBox* list : {ctrl_type, sp_type}) {
    connect(list, &QComboBox::currentTextChanged, this, take_lists);
    connect(list->lineEdit(), &QLineEdit::textChanged, this, take_lists);
  }
  const auto take_switches = [this] {
    run_.settings().closed_loop = controller_switch->isChecked();
    run_.settings().disturbance = enable_noise->isChecked();
    run_.settings().load.enabled = enable_load->isChecked();
    update_sample_fallbacks();
  };
  take_switches();
  for (QCheckBox* box : {controller_switch, enable_noise, enable_load}) {
    connect(box, &QCheckBox::toggled, this, take_switches);
  }
}

void ControlSystemGUI::take_field(ParamField& field, double& setting) {
  // Read quietly: a fallback is told where the value is used.
  const auto take = [this, &field, &setting] {
    setting = field.read_strict().value_or(field.default_value);
    update_sample_fallbacks();
  };
  take();
  connect(field.edit, &QLineEdit::textChanged, this, take);
}

void ControlSystemGUI::update_sample_fallbacks() {
  bool unreadable = false;
  for (const ParamField* field : {&dt, &sp_base, &sp_amp, &sp_freq, &window_length}) {
    unreadable |= !field->read_strict();
  }
  if (enable_noise->isChecked()) unreadable |= !noise_amp.read_strict();
  if (enable_load->isChecked()) unreadable |= !load_amp.read_strict() || !load_time.read_strict();
  sample_fallbacks_ = unreadable;
}

void ControlSystemGUI::update_controller_fields() {
  const bool pid = controller_kind_of(ctrl_type->currentText()) == regsim::ControllerKind::PID;
  two_position_group->setVisible(!pid);
  pid_group->setVisible(pid);
}

void ControlSystemGUI::write_message(const QString& title, const QString& text) {
  // One line per message, flushed at once so a watching terminal or a pipe
  // sees it immediately.
  std::cout << (title + " " + text).toStdString() << '\n' << std::flush;
  notes_.say(text);
}

void ControlSystemGUI::show_status(const QString& text) { notes_.say(text); }

QString ControlSystemGUI::samples_text(std::size_t count) {
  return QString::fromStdString(regsim::polish_count(count, regsim::kSamples));
}

void ControlSystemGUI::put_on_status_line(const QString& text) {
  if (root_) root_->statusBar()->showMessage(text);
}
