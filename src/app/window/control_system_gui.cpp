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

QCheckBox* make_check_box(QWidget* parent, const QString& text, bool checked) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(checked);
  box->setAccessibleName(text);
  return box;
}

// A switch of the table: its label, default and meaning from the row.
QCheckBox* make_check_box(QWidget* parent, const ExerciseKey& key) {
  const bool checked = key.default_value<bool>();
  QCheckBox* box = make_check_box(parent, key.label_text(), checked);
  box->setToolTip(QString::fromUtf8(key.meaning) + (checked ? " Domyślnie włączone." : " Domyślnie wyłączone."));
  box->setProperty(ControlSystemGUI::kSettingProperty, key.dotted());
  return box;
}

// What a list's tooltip says of its default: the item a window just opened
// shows.
QString default_sentence(const ExerciseKey& key, const QStringList& items) {
  using Kind = ExerciseKey::Kind;
  switch (key.kind) {
    case Kind::ControllerType:
      return " Domyślnie " + items.value(static_cast<int>(key.default_value<regsim::ControllerKind>())) + ".";
    case Kind::SetpointType:
      return " Domyślnie " + items.value(static_cast<int>(key.default_value<regsim::SetpointKind>())) + ".";
    case Kind::AntiWindup:
      return " Domyślnie " + items.value(static_cast<int>(key.default_value<regsim::AntiWindup>())) + ".";
    case Kind::Preset:
      return " Domyślnie nie wybrano żadnego (Wybierz model).";
    default:
      return {};
  }
}

QComboBox* make_list(QWidget* parent, const ExerciseKey& key, const QStringList& items, bool editable) {
  const QString accessible_name = key.label_text();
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
  list->setToolTip(QString::fromUtf8(key.meaning) + default_sentence(key, items));
  return list;
}

// The item after the presets that selects none: the plant fields apply as
// they stand.
const QString own_parameters = "Własne parametry";

QStringList model_items() { return preset_names() << own_parameters; }

}  // namespace

ControlSystemGUI::ControlSystemGUI(QMainWindow* root, FileDialogs dialogs)
    : QWidget(root),
      a(this, exercise_key(u"plant.a")),
      b(this, exercise_key(u"plant.b")),
      c(this, exercise_key(u"plant.c")),
      k(this, exercise_key(u"plant.k")),
      kp(this, exercise_key(u"controller.kp")),
      Ti(this, exercise_key(u"controller.ki")),
      Td(this, exercise_key(u"controller.kd")),
      u_min(this, exercise_key(u"controller.u_min")),
      u_max(this, exercise_key(u"controller.u_max")),
      x_min(this, exercise_key(u"controller.x_min")),
      x_max(this, exercise_key(u"controller.x_max")),
      sp_base(this, exercise_key(u"setpoint.base")),
      sp_amp(this, exercise_key(u"setpoint.amplitude")),
      sp_freq(this, exercise_key(u"setpoint.frequency")),
      dt(this, exercise_key(u"simulation.dt")),
      window_length(this, exercise_key(u"simulation.window")),
      noise_amp(this, exercise_key(u"disturbance.amplitude")),
      run_length(this, std::numeric_limits<double>::infinity(), "Czas symulacji [s]:"),
      delay(this, exercise_key(u"plant.delay")),
      tt(this, exercise_key(u"controller.tt")),
      u_off(this, exercise_key(u"controller.u_off")),
      u_on(this, exercise_key(u"controller.u_on")),
      load_amp(this, exercise_key(u"load.amplitude")),
      load_time(this, exercise_key(u"load.time")),
      ctrl_type(make_list(this, exercise_key(u"controller.type"), controller_type_names(), true)),
      sp_type(make_list(this, exercise_key(u"setpoint.type"), setpoint_type_names(), true)),
      model_type(make_list(this, exercise_key(u"plant.preset"), model_items(), false)),
      anti_windup_list(make_list(this, exercise_key(u"controller.anti_windup"), anti_windup_names(), false)),
      controller_switch(make_check_box(this, exercise_key(u"controller.enabled"))),
      enable_noise(make_check_box(this, exercise_key(u"disturbance.enabled"))),
      enable_load(make_check_box(this, exercise_key(u"load.enabled"))),
      start_from_rest(make_check_box(this, "Start od spoczynku", false)),
      show_y(make_check_box(this, exercise_key(u"plots.y"))),
      show_u(make_check_box(this, exercise_key(u"plots.u"))),
      show_e(make_check_box(this, exercise_key(u"plots.e"))),
      show_sp(make_check_box(this, exercise_key(u"plots.sp"))),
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
  for (ParamField* field : param_fields()) {
    if (field->key) take_field(*field, field->key->at<double>(settings_));
  }
  const auto take_lists = [this] {
    set_controller_type(settings_, ctrl_type->currentText());
    set_setpoint_type(settings_, sp_type->currentText());
    settings_.run.pid.anti_windup = anti_windup_of(anti_windup_list->currentText());
    settings_.preset.reset();
    if (model_type->currentIndex() >= 0) settings_.preset = model_type->currentText();
    settings_.pace = static_cast<regsim::PaceMode>(pacer.list->currentIndex());
    publish_settings();
  };
  take_lists();
  for (QComboBox* list : {anti_windup_list, model_type, pacer.list}) {
    connect(list, &QComboBox::currentIndexChanged, this, take_lists);
  }
  // An editable list's text is its line edit's, typed or picked.
  for (QComboBox* list : {ctrl_type, sp_type}) {
    connect(list, &QComboBox::currentTextChanged, this, take_lists);
    connect(list->lineEdit(), &QLineEdit::textChanged, this, take_lists);
  }
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.kind != ExerciseKey::Kind::Flag) continue;
    QCheckBox* box = box_of(key);
    const auto take = [this, box, &key] {
      key.at<bool>(settings_) = box->isChecked();
      update_sample_fallbacks();
      publish_settings();
    };
    take();
    connect(box, &QCheckBox::toggled, this, take);
  }
}

void ControlSystemGUI::publish_settings() { run_.settings() = settings_.run; }

QCheckBox* ControlSystemGUI::box_of(const ExerciseKey& key) const {
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    if (box->property(kSettingProperty).toString() == key.dotted()) return box;
  }
  qFatal("no switch for %s", qPrintable(key.dotted()));
}

ParamField* ControlSystemGUI::field_of(const ExerciseKey& key) {
  for (ParamField* field : param_fields()) {
    if (field->key == &key) return field;
  }
  qFatal("no field for %s", qPrintable(key.dotted()));
}

void ControlSystemGUI::take_field(ParamField& field, double& setting) {
  // Read quietly: a fallback is told where the value is used.
  const auto take = [this, &field, &setting] {
    setting = field.read_strict().value_or(field.default_value);
    update_sample_fallbacks();
    publish_settings();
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
