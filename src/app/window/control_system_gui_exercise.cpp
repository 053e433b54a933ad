// Exercise side of the window: "Zapisz ćwiczenie…", "Wczytaj ćwiczenie…" and
// the settings an exercise file holds.
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "control_system_gui.h"
#include "exercise_file.h"
#include "menu_button_accessible.h"
#include "setting_names.h"

// Carries the window's settings to and from an exercise file, with a menu button as the way in.
// Saving takes a snapshot of the widgets through exercise() and writes it; loading reads the whole
// file first and only then hands the result to apply_exercise, which fills the same widgets and
// ends by building the loop. The two functions mirror each other, so a setting added to one needs
// its counterpart in the other to survive a save and a load. Both directions share last_folder_,
// which moves only after a success.
void ControlSystemGUI::add_exercise_button(QBoxLayout* row) {
  exercise_button = new QPushButton("Ćwiczenie");
  exercise_button->setAccessibleName("Ćwiczenie");
  auto* menu = new QMenu(exercise_button);
  menu->setAccessibleName("Ćwiczenie");
  menu->setToolTipsVisible(true);
  save_exercise_action = menu->addAction("Zapisz ćwiczenie…");
  load_exercise_action = menu->addAction("Wczytaj ćwiczenie…");
  for (QAction* action : {save_exercise_action, load_exercise_action}) {
    // Menu entries are read by their text too; kept equal on purpose.
    action->setObjectName(action->text());
  }
  exercise_button->setMenu(menu);
  MenuButtonAccessible::menu_set(exercise_button);
  connect(save_exercise_action, &QAction::triggered, this, &ControlSystemGUI::save_exercise);
  connect(load_exercise_action, &QAction::triggered, this, &ControlSystemGUI::load_exercise);
  row->addWidget(exercise_button);
}

void ControlSystemGUI::save_exercise() {
  const QString path = dialogs.ask_exercise_save_path(this, dialog_folder());
  // An empty path means the dialog was cancelled: nothing is written or reported.
  if (path.isEmpty()) return;
  const QString failure = save_exercise_file(path, exercise());
  if (!failure.isEmpty()) {
    dialogs.show_error(this, "Błąd zapisu", QString("Nie udało się zapisać pliku %1:\n%2").arg(path, failure));
    return;
  }
  last_folder_ = QFileInfo(path).absolutePath();
  show_status(QString("Zapisano ćwiczenie do pliku %1").arg(path));
}

void ControlSystemGUI::load_exercise() {
  const QString path = dialogs.ask_exercise_open_path(this, dialog_folder());
  if (path.isEmpty()) return;
  open_exercise(path);
}

void ControlSystemGUI::open_exercise(const QString& path) {
  const ExerciseRead read = read_exercise_file(path);
  // No widget has been touched yet, so a refused file can return from here with the settings
  // intact.
  if (!read.exercise) {
    dialogs.show_error(this, "Błąd odczytu",
                       QString("Nie wczytano ćwiczenia %1:\n%2\nUstawienia pozostały bez zmian.").arg(path, read.error));
    return;
  }
  // What building the loop says (a typed controller type, a field that fell
  // back) stands beside the confirmation instead of being wiped by it.
  const StatusNotes::Action action(notes_, false);
  apply_exercise(*read.exercise);
  last_folder_ = QFileInfo(path).absolutePath();
  // The guard made above lives until the function returns, so this confirmation still falls within
  // its action.
  show_status(QString("Wczytano ćwiczenie z pliku %1").arg(path));
}

void ControlSystemGUI::apply_exercise(const Exercise& e) {
  // ki and kd of the exercise belong to the fields Ti and Td; exercise() pairs them the same way.
  const std::pair<ParamField*, double> fields[] = {
      {&a, e.a},         {&b, e.b},         {&c, e.c},           {&k, e.k},
      {&kp, e.kp},       {&Ti, e.ki},       {&Td, e.kd},         {&u_min, e.u_min},
      {&u_max, e.u_max}, {&x_min, e.x_min}, {&x_max, e.x_max},   {&sp_base, e.sp_base},
      {&sp_amp, e.sp_amp}, {&sp_freq, e.sp_freq}, {&dt, e.dt}, {&window_length, e.window},
      {&noise_amp, e.disturbance_amp}, {&delay, e.delay}, {&tt, e.tt}, {&u_off, e.u_off}, {&u_on, e.u_on},
      {&load_amp, e.load_amp}, {&load_time, e.load_time},
  };
  for (const auto& [field, value] : fields) field->write(value);
  // The name's position in anti_windup_names() serves as the list index, so both must keep one
  // order: the third name selects index 2. An unknown name gives -1, which clears the selection.
  anti_windup_list->setCurrentIndex(static_cast<int>(anti_windup_names().indexOf(e.anti_windup)));
  ctrl_type->setCurrentText(e.controller_type);
  // Called outright because Qt sends no change signal when the list already shows this type.
  update_controller_fields();
  sp_type->setCurrentText(e.setpoint_type);
  // Every write of the setpoint type starts its waveform anew.
  reset_sp_time();
  // Index -1 leaves no model selected, which exercise() reads back as an exercise without a
  // preset.
  model_type->setCurrentIndex(e.preset ? model_type->findText(*e.preset) : -1);
  pacer.list->setCurrentIndex(static_cast<int>(pace_names().indexOf(e.pace)));
  const std::pair<QCheckBox*, bool> switches[] = {
      {controller_switch, e.controller_enabled}, {enable_noise, e.disturbance_enabled},
      {enable_load, e.load_enabled},
      {show_y, e.show_y}, {show_u, e.show_u}, {show_e, e.show_e}, {show_sp, e.show_sp},
  };
  for (const auto& [box, checked] : switches) box->setChecked(checked);
  // The seed has no widget here, so it goes straight into the run's settings.
  run_.settings().seed = e.seed;
  // Last, because the loop is built from the values written above.
  apply_controller();
}

Exercise ControlSystemGUI::exercise() const {
  Exercise e;
  if (model_type->currentIndex() >= 0) e.preset = model_type->currentText();
  // Numbers are stored as read() gives them, not as the text typed.
  e.a = a.read();
  e.b = b.read();
  e.c = c.read();
  e.k = k.read();
  e.delay = delay.read();
  e.controller_type = ctrl_type->currentText();
  e.controller_enabled = controller_switch->isChecked();
  e.kp = kp.read();
  e.ki = Ti.read();
  e.kd = Td.read();
  e.u_min = u_min.read();
  e.u_max = u_max.read();
  e.anti_windup = anti_windup_list->currentText();
  e.tt = tt.read();
  e.x_min = x_min.read();
  e.x_max = x_max.read();
  e.u_off = u_off.read();
  e.u_on = u_on.read();
  e.setpoint_type = sp_type->currentText();
  e.sp_base = sp_base.read();
  e.sp_amp = sp_amp.read();
  e.sp_freq = sp_freq.read();
  e.disturbance_enabled = enable_noise->isChecked();
  e.disturbance_amp = noise_amp.read();
  e.seed = run_.settings().seed;
  e.load_enabled = enable_load->isChecked();
  e.load_amp = load_amp.read();
  e.load_time = load_time.read();
  e.dt = dt.read();
  e.window = window_length.read();
  // Stored by name, so a file does not depend on the entry's position in the list.
  e.pace = pacer.list->currentText();
  e.show_y = show_y->isChecked();
  e.show_u = show_u->isChecked();
  e.show_e = show_e->isChecked();
  e.show_sp = show_sp->isChecked();
  return e;
}
