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
  using Kind = ExerciseKey::Kind;
  for (const ExerciseKey& key : exercise_keys()) {
    switch (key.kind) {
      case Kind::Number:
        field_of(key)->write(key.at<double>(e));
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
        reset_sp_time();
        break;
      case Kind::Preset:
        model_type->setCurrentIndex(e.preset ? model_type->findText(*e.preset) : -1);
        break;
      case Kind::Pace:
        pacer.list->setCurrentIndex(static_cast<int>(e.pace));
        break;
      case Kind::Seed:
        settings_.run.seed = e.run.seed;
        publish_settings();
        break;
      case Kind::Flag:
        break;
    }
  }
  // The switches after the values they switch on.
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.kind == Kind::Flag) box_of(key)->setChecked(key.at<bool>(e));
  }
  apply_controller();
}

Exercise ControlSystemGUI::exercise() const {
  // Each field read as a saved file reads it, so one that falls back to its
  // default says so.
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.kind == ExerciseKey::Kind::Number) const_cast<ControlSystemGUI*>(this)->field_of(key)->read();
  }
  return settings_;
}
