/*
 * Moves settings between an Exercise and the window's widgets, and opens a file by its content.
 * open_file_in_window looks at the first bytes: a run file goes through the window's own CSV
 * loading, anything else is read as an exercise and handed to apply_exercise. exercise_of is the
 * way back, so a setting added to one of the two belongs in the other as well.
 */
#include "window_file_opening.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include "control_system_gui.h"
#include "exercise_file.h"
#include "file_kind.h"
#include "setting_names.h"

namespace {

// A file that can't be opened gives an empty head, so the kind is then decided from no bytes.
QByteArray head_of(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

void load_run_file(ControlSystemGUI& window, const QString& path) {
  // "Wczytaj CSV" with the dialog answered by the command line.
  const auto ask = window.dialogs.ask_open_path;
  window.dialogs.ask_open_path = [path](QWidget*, const QString&) { return path; };
  window.load_csv();
  window.dialogs.ask_open_path = ask;
}

}  // namespace

void open_file_in_window(ControlSystemGUI& window, const QString& path) {
  if (file_kind_of(head_of(path)) == FileKind::RunFile) {
    load_run_file(window, path);
    return;
  }
  const ExerciseRead read = read_exercise_file(path);
  // Returning before any widget is touched is what makes the message's promise of unchanged
  // settings true.
  if (!read.exercise) {
    window.dialogs.show_error(&window, "Błąd odczytu",
                              QString("Nie wczytano ćwiczenia %1:\n%2\nUstawienia pozostały bez zmian.")
                                  .arg(path, read.error));
    return;
  }
  apply_exercise(window, *read.exercise);
}

// The order matters at the end: apply_controller comes last, once every field, list and switch
// holds its new value. The fields Ti and Td take ki and kd unconverted, and exercise_of reads them
// back the same way.
void apply_exercise(ControlSystemGUI& w, const Exercise& e) {
  const std::pair<ParamField*, double> fields[] = {
      {&w.a, e.a},         {&w.b, e.b},         {&w.c, e.c},           {&w.k, e.k},
      {&w.kp, e.kp},       {&w.Ti, e.ki},       {&w.Td, e.kd},         {&w.u_min, e.u_min},
      {&w.u_max, e.u_max}, {&w.x_min, e.x_min}, {&w.x_max, e.x_max},   {&w.sp_base, e.sp_base},
      {&w.sp_amp, e.sp_amp}, {&w.sp_freq, e.sp_freq}, {&w.dt, e.dt}, {&w.window_length, e.window},
      {&w.noise_amp, e.disturbance_amp},
  };
  for (const auto& [field, value] : fields) field->write(value);
  w.ctrl_type->setCurrentText(e.controller_type);
  w.update_controller_fields();
  w.sp_type->setCurrentText(e.setpoint_type);
  // Every write of the setpoint type starts its waveform anew.
  w.reset_sp_time();
  // Index -1 leaves no preset selected, both when the exercise names none and when findText does
  // not know the name.
  w.model_type->setCurrentIndex(e.preset ? w.model_type->findText(*e.preset) : -1);
  // RunPacer fills its list from pace_names(), so a position there is also the list's index.
  w.pacer.list->setCurrentIndex(static_cast<int>(pace_names().indexOf(e.pace)));
  const std::pair<QCheckBox*, bool> switches[] = {
      {w.controller_switch, e.controller_enabled}, {w.enable_noise, e.disturbance_enabled},
      {w.show_y, e.show_y}, {w.show_u, e.show_u}, {w.show_e, e.show_e}, {w.show_sp, e.show_sp},
  };
  for (const auto& [box, checked] : switches) box->setChecked(checked);
  w.apply_controller();
}

Exercise exercise_of(const ControlSystemGUI& w) {
  Exercise e;
  // No selected item means no preset, the counterpart of the -1 set in apply_exercise.
  if (w.model_type->currentIndex() >= 0) e.preset = w.model_type->currentText();
  e.a = w.a.read();
  e.b = w.b.read();
  e.c = w.c.read();
  e.k = w.k.read();
  e.controller_type = w.ctrl_type->currentText();
  e.controller_enabled = w.controller_switch->isChecked();
  e.kp = w.kp.read();
  e.ki = w.Ti.read();
  e.kd = w.Td.read();
  e.u_min = w.u_min.read();
  e.u_max = w.u_max.read();
  e.x_min = w.x_min.read();
  e.x_max = w.x_max.read();
  e.setpoint_type = w.sp_type->currentText();
  e.sp_base = w.sp_base.read();
  e.sp_amp = w.sp_amp.read();
  e.sp_freq = w.sp_freq.read();
  e.disturbance_enabled = w.enable_noise->isChecked();
  e.disturbance_amp = w.noise_amp.read();
  e.dt = w.dt.read();
  e.window = w.window_length.read();
  e.pace = w.pacer.list->currentText();
  e.show_y = w.show_y->isChecked();
  e.show_u = w.show_u->isChecked();
  e.show_e = w.show_e->isChecked();
  e.show_sp = w.show_sp->isChecked();
  return e;
}
