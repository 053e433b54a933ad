#include "window/settings_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>

#include "window/form_widgets.h"
#include "sim/model_presets.h"
#include "files/setting_names.h"
#include "files/text_excerpt.h"

namespace {

// The item after the presets that selects none: the plant fields apply as
// they stand.
const QString own_parameters = "Własne parametry";

QStringList model_items() { return preset_names() << own_parameters; }

const ExerciseKey& key(const char16_t* dotted) { return exercise_key(QStringView(dotted)); }

// The plot switches are the plot pane's.
bool on_plots(const ExerciseKey& key) { return QLatin1StringView(key.group) == QLatin1StringView("plots"); }

}  // namespace

SettingsPanel::SettingsPanel(QWidget* owner, StatusNotes& notes)
    : QObject(),
      a(owner, key(u"plant.a")),
      b(owner, key(u"plant.b")),
      c(owner, key(u"plant.c")),
      k(owner, key(u"plant.k")),
      kp(owner, key(u"controller.kp")),
      Ti(owner, key(u"controller.ki")),
      Td(owner, key(u"controller.kd")),
      u_min(owner, key(u"controller.u_min")),
      u_max(owner, key(u"controller.u_max")),
      x_min(owner, key(u"controller.x_min")),
      x_max(owner, key(u"controller.x_max")),
      sp_base(owner, key(u"setpoint.base")),
      sp_amp(owner, key(u"setpoint.amplitude")),
      sp_freq(owner, key(u"setpoint.frequency")),
      dt(owner, key(u"simulation.dt")),
      window_length(owner, key(u"simulation.window")),
      noise_amp(owner, key(u"disturbance.amplitude")),
      run_length(owner, std::numeric_limits<double>::infinity(), "Czas symulacji [s]:"),
      delay(owner, key(u"plant.delay")),
      tt(owner, key(u"controller.tt")),
      u_off(owner, key(u"controller.u_off")),
      u_on(owner, key(u"controller.u_on")),
      load_amp(owner, key(u"load.amplitude")),
      load_time(owner, key(u"load.time")),
      beta(owner, key(u"controller.beta")),
      gamma(owner, key(u"controller.gamma")),
      tf(owner, key(u"controller.tf")),
      u_manual(owner, key(u"controller.u_manual")),
      owner_(owner),
      notes_(notes),
      ctrl_type(make_list(owner, key(u"controller.type"), controller_type_names(), true)),
      sp_type(make_list(owner, key(u"setpoint.type"), setpoint_type_names(), true)),
      model_type(make_list(owner, key(u"plant.preset"), model_items(), false)),
      anti_windup_list(make_list(owner, key(u"controller.anti_windup"), anti_windup_names(), false)),
      pace_list_(make_list(owner, key(u"simulation.pace"), pace_names(), false)),
      controller_switch(make_check_box(owner, key(u"controller.enabled"))),
      enable_noise(make_check_box(owner, key(u"disturbance.enabled"))),
      enable_load(make_check_box(owner, key(u"load.enabled"))),
      manual_switch(make_check_box(owner, key(u"controller.manual"))),
      start_from_rest(make_check_box(owner, "Start od spoczynku", false)) {
  for (const ExerciseKey& row : exercise_keys()) {
    if (row.kind != ExerciseKey::Kind::Number) continue;
    const QList<ParamField*> fields = param_fields();
    const bool placed = std::any_of(fields.begin(), fields.end(), [&row](const ParamField* f) { return f->key == &row; });
    if (!placed) more_fields_.emplace_back(owner, row);
  }
  run_length.allow_empty("(bez końca)");
  model_type->setPlaceholderText("Wybierz model");
  model_type->setCurrentIndex(-1);
  // The first controller and loop come from the starting texts.
  follow_settings();
  for (ParamField* field : param_fields()) {
    field->report = [this](const QString& note) { notes_.say(note); };
  }
  connect(controller_switch, &QCheckBox::toggled, this, &SettingsPanel::controller_switched);
  connect(manual_switch, &QCheckBox::toggled, this, &SettingsPanel::manual_switched);
  // The type chosen, not the controller in use: tuning writes the fields
  // that "Zastosuj regulator" then reads for a PID.
  connect(ctrl_type, &QComboBox::currentTextChanged, this,
          [this](const QString& type) { emit controller_type_chosen(type == "PID"); });
}

QList<ParamField*> SettingsPanel::param_fields() {
  QList<ParamField*> fields{&a,      &b,          &c,         &k,       &kp,      &Ti,  &Td,           &u_min,
                            &u_max,  &x_min,      &x_max,     &sp_base, &sp_amp,  &sp_freq, &dt,     &window_length,
                            &noise_amp, &run_length, &delay,  &tt,      &u_off,   &u_on,    &load_amp, &load_time,
                            &beta,      &gamma,      &tf,     &u_manual};
  return fields << more_fields();
}

QList<ParamField*> SettingsPanel::more_fields() {
  QList<ParamField*> fields;
  for (ParamField& field : more_fields_) fields << &field;
  return fields;
}

int SettingsPanel::add_more_fields(QGridLayout* grid, int row, std::initializer_list<const char*> groups) {
  int column = 0;
  for (ParamField* field : more_fields()) {
    const bool in_groups = std::any_of(groups.begin(), groups.end(), [field](const char* group) {
      return QLatin1StringView(group) == QLatin1StringView(field->key->group);
    });
    if (!in_groups) continue;
    add_pair(grid, row, column, *field, 6);
    column = 2 - column;
    if (column == 0) ++row;
  }
  return column == 0 ? row : row + 1;
}

ParamField& SettingsPanel::field(QStringView dotted) {
  const ExerciseKey& wanted = exercise_key(dotted);
  for (ParamField* field : param_fields()) {
    if (field->key == &wanted) return *field;
  }
  qFatal("no field for %s", qPrintable(dotted.toString()));
}

bool SettingsPanel::starts_from_rest() const { return start_from_rest->isChecked(); }

bool SettingsPanel::closed_loop_shown() const { return controller_switch->isChecked(); }

void SettingsPanel::read_controller_fields() {
  // The settings already hold these values; reading the fields tells of
  // any that fell back to its default, as building the loop always has.
  dt.read();
  const QString type = ctrl_type->currentText();
  if (controller_kind_of(type) == regsim::ControllerKind::PID) {
    for (const ParamField* field : {&kp, &Ti, &Td, &u_min, &u_max, &beta, &gamma, &tf}) field->read();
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
}

void SettingsPanel::take_preset() {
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
}

void SettingsPanel::confirm_plant() {
  // The confirmation quotes the fields as they stand, so a field that fell
  // back to its default is reported instead of silently confirmed.
  QStringList parts;
  bool failed = false;
  for (const ParamField* field : {&a, &b, &c, &k}) {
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

void SettingsPanel::write_message(const QString& title, const QString& text) {
  // One line per message, flushed at once so a watching terminal or a pipe
  // sees it immediately.
  std::cout << (title + " " + text).toStdString() << '\n' << std::flush;
  notes_.say(text);
}

void SettingsPanel::follow_settings() {
  for (ParamField* field : param_fields()) {
    if (field->key) take_field(*field, field->key->at<double>(settings_));
  }
  const auto take_lists = [this] {
    set_controller_type(settings_, ctrl_type->currentText());
    set_setpoint_type(settings_, sp_type->currentText());
    settings_.run.pid.anti_windup = anti_windup_of(anti_windup_list->currentText());
    settings_.preset.reset();
    if (model_type->currentIndex() >= 0) settings_.preset = model_type->currentText();
    settings_.pace = static_cast<regsim::PaceMode>(pace_list_->currentIndex());
    publish();
  };
  take_lists();
  for (QComboBox* list : {anti_windup_list, model_type, pace_list_}) {
    connect(list, &QComboBox::currentIndexChanged, this, take_lists);
  }
  // An editable list's text is its line edit's, typed or picked.
  for (QComboBox* list : {ctrl_type, sp_type}) {
    connect(list, &QComboBox::currentTextChanged, this, take_lists);
    connect(list->lineEdit(), &QLineEdit::textChanged, this, take_lists);
  }
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.kind != ExerciseKey::Kind::Flag || on_plots(key)) continue;
    QCheckBox* box = box_of(key);
    const auto take = [this, box, &key] {
      key.at<bool>(settings_) = box->isChecked();
      update_sample_fallbacks();
      publish();
    };
    take();
    connect(box, &QCheckBox::toggled, this, take);
  }
}

void SettingsPanel::publish() { emit changed(); }

namespace {

bool locks(const QStringList& locked, const ExerciseKey& key) {
  return locked.contains(QString::fromLatin1(key.group)) || locked.contains(key.dotted());
}

// The widget's own tooltip is kept aside while the task's note stands in.
void mark_locked(QWidget* w, bool locked) {
  const char* kept = "tooltip_unlocked";
  if (locked && !w->property(kept).isValid()) w->setProperty(kept, w->toolTip());
  if (locked) w->setToolTip("zablokowane w zadaniu");
  if (!locked && w->property(kept).isValid()) {
    w->setToolTip(w->property(kept).toString());
    w->setProperty(kept, QVariant());
  }
}

}  // namespace

void SettingsPanel::lock_settings(const QStringList& locked) {
  for (ParamField* f : param_fields()) {
    if (!f->key) continue;
    const bool lock = locks(locked, *f->key);
    f->edit->setReadOnly(lock);
    mark_locked(f->edit, lock);
    // Grey as the disabled lists are: a locked field is seen, not only hovered.
    QPalette palette = QApplication::palette(f->edit);
    if (lock) {
      palette.setColor(QPalette::Base, palette.color(QPalette::Window));
      palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    }
    f->edit->setPalette(palette);
  }
  for (QWidget* w : owner_->findChildren<QWidget*>()) {
    const QString dotted = w->property(kSettingProperty).toString();
    if (dotted.isEmpty()) continue;
    const ExerciseKey* key = find_exercise_key(dotted);
    if (!key) continue;
    const bool lock = locks(locked, *key);
    w->setEnabled(!lock);
    mark_locked(w, lock);
  }
}

QCheckBox* SettingsPanel::box_of(const ExerciseKey& key) const {
  for (QCheckBox* box : owner_->findChildren<QCheckBox*>()) {
    if (box->property(kSettingProperty).toString() == key.dotted()) return box;
  }
  qFatal("no switch for %s", qPrintable(key.dotted()));
}

void SettingsPanel::take_field(ParamField& field, double& setting) {
  // Read quietly: a fallback is told where the value is used.
  const auto take = [this, &field, &setting] {
    setting = field.read_strict().value_or(field.default_value);
    update_sample_fallbacks();
    publish();
  };
  take();
  connect(field.edit, &QLineEdit::textChanged, this, take);
}

void SettingsPanel::update_sample_fallbacks() {
  bool unreadable = false;
  for (const ParamField* field : {&dt, &sp_base, &sp_amp, &sp_freq, &window_length}) {
    unreadable |= !field->read_strict();
  }
  if (settings_.run.disturbance) unreadable |= !noise_amp.read_strict();
  if (settings_.run.load.enabled) unreadable |= !load_amp.read_strict() || !load_time.read_strict();
  sample_fallbacks_ = unreadable;
}

void SettingsPanel::tell_sample_fallbacks() {
  // In the order a sample used them: the setpoint, the disturbance, the load.
  for (const ParamField* field : {&sp_base, &sp_amp, &sp_freq}) field->read();
  if (enable_noise->isChecked()) noise_amp.read();
  if (enable_load->isChecked()) {
    for (const ParamField* field : {&load_time, &load_amp}) field->read();
  }
}

void SettingsPanel::tell_window_fallback() { window_length.read(); }

void SettingsPanel::update_controller_fields() {
  const bool pid = controller_kind_of(ctrl_type->currentText()) == regsim::ControllerKind::PID;
  two_position_group->setVisible(!pid);
  pid_group->setVisible(pid);
}

Exercise SettingsPanel::exercise() const {
  // Each field read as a saved file reads it, so one that falls back to its
  // default says so.
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.kind == ExerciseKey::Kind::Number) const_cast<SettingsPanel*>(this)->field(key.dotted()).read();
  }
  return settings_;
}

void SettingsPanel::show_exercise(const Exercise& e) {
  using Kind = ExerciseKey::Kind;
  for (const ExerciseKey& key : exercise_keys()) {
    switch (key.kind) {
      case Kind::Number:
        field(key.dotted()).write(key.at<double>(e));
        break;
      case Kind::AntiWindup:
        anti_windup_list->setCurrentIndex(static_cast<int>(e.run.pid.anti_windup));
        break;
      case Kind::ControllerType:
        ctrl_type->setCurrentText(controller_type_text(e));
        update_controller_fields();
        break;
      case Kind::SetpointType:
        sp_type->setCurrentText(setpoint_type_text(e));
        // Every write of the setpoint type starts its waveform anew.
        emit setpoint_type_written();
        break;
      case Kind::Preset:
        model_type->setCurrentIndex(e.preset ? model_type->findText(*e.preset) : -1);
        break;
      case Kind::Pace:
        pace_list_->setCurrentIndex(static_cast<int>(e.pace));
        break;
      case Kind::Seed:
        settings_.run.seed = e.run.seed;
        publish();
        break;
      case Kind::Flag:
        break;
    }
  }
  // The switches after the values they switch on.
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.kind == Kind::Flag && !on_plots(key)) box_of(key)->setChecked(key.at<bool>(e));
  }
}

QWidget* SettingsPanel::build() {
  for (QComboBox* list : {ctrl_type, sp_type, model_type, anti_windup_list, pace_list_}) guard_wheel(list);
  auto* settings = new QWidget;
  frames_ = settings;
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
  add_tooltips();
  mark_setpoint_fields();
  connect(sp_type, &QComboBox::currentTextChanged, this, &SettingsPanel::mark_setpoint_fields);
  connect(sp_type->lineEdit(), &QLineEdit::textChanged, this, &SettingsPanel::mark_setpoint_fields);
  return scroller;
}

QWidget* SettingsPanel::build_controller_frame() {
  auto* frame = new QGroupBox("Regulator");
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);

  fit_to_items(ctrl_type);
  auto* type_cell = new QHBoxLayout;
  type_cell->addWidget(label_for(ctrl_type->accessibleName(), ctrl_type));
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
  auto* switches = new QHBoxLayout;
  switches->addWidget(controller_switch);
  switches->addSpacing(12);
  switches->addWidget(manual_switch);
  u_manual.edit->setFixedWidth(char_width(u_manual.edit, 5));
  switches->addWidget(label_for(u_manual.label, u_manual.edit));
  switches->addWidget(u_manual.edit);
  switches->addStretch(1);
  grid->addLayout(switches, 2, 0, 1, 2);

  connect(apply_controller_button, &QPushButton::clicked, this, &SettingsPanel::controller_requested);
  connect(ctrl_type, &QComboBox::activated, this, &SettingsPanel::update_controller_fields);
  ignore_enter(ctrl_type);
  update_controller_fields();
  return frame;
}

QWidget* SettingsPanel::build_pid_group() {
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
  pid_grid->addWidget(label_for(anti_windup_list->accessibleName(), anti_windup_list), 3, 0, Qt::AlignLeft);
  pid_grid->addWidget(anti_windup_list, 3, 1, 1, 3, Qt::AlignLeft);
  // Beside Kd, where the row had room: a row of its own made the column
  // scroll at the written window size.
  add_pair(pid_grid, 1, 2, tt, 6);
  // The plant-floor parts, each off by default, in a narrow third column:
  // more rows would make the settings scroll at the written window size.
  add_pair(pid_grid, 0, 4, beta, 4);
  add_pair(pid_grid, 1, 4, gamma, 4);
  add_pair(pid_grid, 2, 4, tf, 4);
  add_more_fields(pid_grid, 4, {"controller"});
  // Tt is the time constant of tracking alone.
  const auto follow_mode = [this] {
    tt.edit->setEnabled(anti_windup_of(anti_windup_list->currentText()) == regsim::AntiWindup::Tracking);
  };
  follow_mode();
  connect(anti_windup_list, &QComboBox::currentTextChanged, this, follow_mode);
  return pid_group;
}

QWidget* SettingsPanel::build_two_position_group() {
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

QWidget* SettingsPanel::build_equation_picture() {
  equation_picture_ = new QLabel;
  const QPixmap picture("img/obraz_rowanie_2_rzedu.png");
  if (picture.isNull()) {
    equation_picture_->setText("(Brak obrazu równania)");
  } else {
    equation_picture_->setPixmap(picture.scaled(230, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    equation_picture_->setContentsMargins(0, 0, 0, 0);
  }
  return equation_picture_;
}

QWidget* SettingsPanel::build_plant_frame() {
  auto* frame = new QGroupBox("Obiekt");
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(6, 2, 6, 2);
  column->setSpacing(2);
  column->addWidget(build_equation_picture(), 0, Qt::AlignLeft);

  auto* model_row = new QHBoxLayout;
  model_row->setContentsMargins(5, 0, 5, 0);
  model_row->setSpacing(10);
  model_row->addWidget(label_for(model_type->accessibleName(), model_type));
  model_row->addWidget(model_type);
  model_row->addStretch(1);
  column->addLayout(model_row);
  // Attached after the menu shows its first text, so building the window
  // applies no plant parameters.
  connect(model_type, &QComboBox::activated, this, &SettingsPanel::plant_requested);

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
  connect(apply_params_button, &QPushButton::clicked, this, &SettingsPanel::plant_requested);
  column->addWidget(params);

  auto* delay_row = new QHBoxLayout;
  delay_row->setContentsMargins(10, 0, 10, 0);
  delay.edit->setFixedWidth(char_width(delay.edit, 6));
  delay_row->addWidget(label_for(delay.label, delay.edit));
  delay_row->addWidget(delay.edit);
  delay_row->addStretch(1);
  column->addLayout(delay_row);
  // Only with a field in it: an empty row would still take the spacing.
  auto more = std::make_unique<QGridLayout>();
  more->setContentsMargins(10, 0, 10, 0);
  if (add_more_fields(more.get(), 0, {"plant"}) > 0) column->addLayout(more.release());
  return frame;
}

QWidget* SettingsPanel::build_simulation_frame() {
  auto* frame = new QGroupBox("Symulacja");
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(6, 2, 6, 2);
  // Rows close together, so the column fits a 700 px window unscrolled.
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);

  fit_to_items(sp_type);
  grid->addWidget(label_for(sp_type->accessibleName(), sp_type), 0, 0, Qt::AlignLeft);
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
  add_more_fields(grid, 10, {"setpoint", "disturbance", "load", "simulation"});

  // Every write of the setpoint type moves the time origin: a choice from
  // the list (the one already shown included) and every edit of the text.
  connect(sp_type, &QComboBox::activated, this, &SettingsPanel::setpoint_type_written);
  connect(sp_type->lineEdit(), &QLineEdit::textEdited, this, &SettingsPanel::setpoint_type_written);
  ignore_enter(sp_type);
  return frame;
}

void SettingsPanel::add_disturbances(QGridLayout* grid, int row) {
  // The noise on the measurement, then the load step on the plant's input.
  grid->addWidget(enable_noise, row, 0, 1, 2, Qt::AlignLeft);
  noise_amp.edit->setFixedWidth(char_width(noise_amp.edit, 6));
  grid->addWidget(label_for(noise_amp.label, noise_amp.edit), row + 1, 0, Qt::AlignLeft);
  grid->addWidget(noise_amp.edit, row + 1, 1, Qt::AlignLeft);
  grid->addWidget(enable_load, row + 2, 0, 1, 2, Qt::AlignLeft);
  add_pair(grid, row + 3, 0, load_amp, 6);
  add_pair(grid, row + 3, 2, load_time, 6);
}


void SettingsPanel::add_pace_choice(QGridLayout* grid, int row) {
  // With dt and the window among the settings of the simulation.
  auto* label = new QLabel(pace_list_->accessibleName());
  label->setBuddy(pace_list_);
  grid->addWidget(label, row, 0, Qt::AlignLeft);
  grid->addWidget(pace_list_, row, 1, 1, 3, Qt::AlignLeft);
}

void SettingsPanel::add_tooltips() {
  run_length.edit->setToolTip("Czas symulacji: przebieg sam się wstrzymuje na pierwszej próbce w tej chwili lub "
                              "po niej (Start wznawia); puste pole to przebieg bez końca; w sekundach. Domyślnie "
                              "puste.");
  start_from_rest->setToolTip("Start od spoczynku: Start najpierw buduje nową pętlę z pól, jak „Zastosuj "
                              "regulator”, więc obiekt rusza ze spoczynku, a regulator bez pamięci; wyłączone — "
                              "obiekt kontynuuje od obecnego stanu. Domyślnie wyłączone.");
  apply_controller_button->setToolTip("Buduje nowy regulator i pętlę z bieżących pól.");
  apply_params_button->setToolTip("Stosuje współczynniki a, b, c, k do bieżącej pętli.");
}

namespace {

// The label shown beside `edit`.
QLabel* label_of(QWidget* window, const QLineEdit* edit) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy() == edit) return label;
  }
  return nullptr;
}

}  // namespace

void SettingsPanel::mark_setpoint_fields() {
  const QString type = sp_type->currentText();
  const regsim::SetpointKind kind = setpoint_kind_of(type);
  const bool waveform = kind == regsim::SetpointKind::Sine || kind == regsim::SetpointKind::Square;
  const QString unused = kind == regsim::SetpointKind::Constant
                             ? QString("nie dotyczy wartości stałej")
                             : QString("nie dotyczy: typ „%1” daje wartość zadaną 0").arg(text_excerpt(type));
  const std::pair<ParamField*, bool> fields[] = {
      {&sp_base, kind != regsim::SetpointKind::Other}, {&sp_amp, waveform}, {&sp_freq, waveform}};
  for (const auto& [field, applies] : fields) {
    // The meaning of the field, kept the first time it is marked.
    if (!field->edit->property("meaning").isValid()) field->edit->setProperty("meaning", field->edit->toolTip());
    // The note goes before the default, so the tip still tells the
    // meaning and the default of what stays an editable field.
    QString tip = field->edit->property("meaning").toString();
    if (!applies) tip.insert(std::max<qsizetype>(0, tip.lastIndexOf(" Domyślnie ")), " Uwaga: " + unused + ".");
    field->edit->setToolTip(tip);
    if (QLabel* label = label_of(frames_, field->edit)) {
      label->setEnabled(applies);
      label->setToolTip(applies ? QString() : unused);
    }
  }
}
