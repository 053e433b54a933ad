#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <deque>

#include "files/exercise.h"
#include "window/param_field.h"
#include "window/status_notes.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// The settings column: every field, list and switch of the loop and the
// run, their frames and tooltips. It keeps the settings as they give them
// (`settings()`, its run part `run_settings()`) and says `changed` at every
// change; what the buttons and lists ask for is said by signals, which the
// run driver carries out. Fallbacks and typed texts are told to the notes.
class SettingsPanel : public QObject {
  Q_OBJECT

 public:
  // The widgets are children of `owner`, laid out by build().
  SettingsPanel(QWidget* owner, StatusNotes& notes);

  // The settings a task locks (groups or keys) are read-only, saying so in
  // their tooltips; every other one is editable again.
  void lock_settings(const QStringList& locked);

  // The scrolled column of the three frames "Regulator", "Obiekt",
  // "Symulacja".
  QWidget* build();

  const Exercise& settings() const { return settings_; }
  const regsim::RunSettings& run_settings() const { return settings_.run; }
  // Every setting as the window holds it, each field read as a saved file
  // reads it (one that falls back to its default says so).
  Exercise exercise() const;
  // Writes the fields, selects the lists and sets the switches and the
  // seed of `exercise`; the plot switches are the plot pane's.
  void show_exercise(const Exercise& exercise);

  // "Zastosuj regulator" reads the fields of the loop it builds, telling
  // any that fell back and a typed controller type.
  void read_controller_fields();
  // A preset or "Zastosuj parametry": the preset's values into the plant
  // fields (or "Model nie z listy"), read as the plant applies them.
  void take_preset();
  // The message on the plant's fields after they were applied.
  void confirm_plant();
  void update_controller_fields();

  // Some field that every sample reads cannot be read: before a sample
  // tell_sample_fallbacks() says which, as when every sample read its text.
  bool sample_fallbacks() const { return sample_fallbacks_; }
  void tell_sample_fallbacks();
  // After a sample: the window length, read after the sample.
  void tell_window_fallback();
  // dt as a tick reads it, telling a fallback.
  double read_dt() const { return dt.read(); }
  // "Czas simulacji [s]:" at Start: infinity while empty.
  double read_run_length() const { return run_length.read(); }
  bool starts_from_rest() const;
  bool closed_loop_shown() const;

  // The field of a setting of the table ("controller.kp") and every field.
  ParamField& field(QStringView key);
  QList<ParamField*> param_fields();
  // The fields of the table's numbers the column has no place of its own
  // for, each shown after the fields of its group.
  QList<ParamField*> more_fields();
  const QLabel* equation_picture() const { return equation_picture_; }
  QComboBox* pace_list() const { return pace_list_; }
  QLineEdit* dt_edit() const { return dt.edit; }

  // Settings: each field feeds the settings as its text changes.
  ParamField a, b, c, k;
  ParamField kp, Ti, Td, u_min, u_max;
  ParamField x_min, x_max;
  ParamField sp_base, sp_amp, sp_freq, dt, window_length, noise_amp;
  // "Czas symulacji [s]:": a run pauses itself at the first sample at or
  // after this time; empty for an endless run.
  ParamField run_length;
  // "Opóźnienie [s]:" (dead time, plant frame), "Tt [s]:" (tracking, PID),
  // "u_wył:" and "u_zał:" (on/off levels), the load step and its time.
  ParamField delay, tt, u_off, u_on, load_amp, load_time;
  ParamField beta, gamma, tf, u_manual;

 private:
  // A field for every number of the table that the fields above leave out:
  // a new setting needs no field written here.
  std::deque<ParamField> more_fields_;

 public:

 signals:
  void changed();
  void controller_requested();  // "Zastosuj regulator"
  void plant_requested();       // a preset or "Zastosuj parametry"
  void setpoint_type_written();  // a choice or an edit of "Typ SP:"
  void controller_type_chosen(bool pid);
  void controller_switched();
  void manual_switched(bool manual);
  void model_message(const QString& title, const QString& text);

 private:
  QWidget* build_controller_frame();
  QWidget* build_pid_group();
  QWidget* build_two_position_group();
  QWidget* build_plant_frame();
  QWidget* build_simulation_frame();
  QWidget* build_equation_picture();
  void add_pace_choice(QGridLayout* grid, int row);
  void add_disturbances(QGridLayout* grid, int row);
  // The fields of `group` beyond those placed by hand, two to a row from
  // `row` on; returns the row after them.
  int add_more_fields(QGridLayout* grid, int row, std::initializer_list<const char*> groups);
  void add_tooltips();
  // Mutes the labels of the setpoint fields the chosen type does not read
  // (amplitude and frequency of "Stała"), their tooltips saying so; the
  // fields stay editable.
  void mark_setpoint_fields();
  void follow_settings();
  void take_field(ParamField& field, double& setting);
  void publish();
  void update_sample_fallbacks();
  QCheckBox* box_of(const ExerciseKey& key) const;
  void write_message(const QString& title, const QString& text);

  QWidget* owner_;
  QWidget* frames_ = nullptr;  // the column of frames, once built
  StatusNotes& notes_;
  QComboBox* ctrl_type;
  QComboBox* sp_type;
  QComboBox* model_type;
  QComboBox* anti_windup_list;   // "Anti-windup:"
  QComboBox* pace_list_;         // "Tempo:"
  QCheckBox* controller_switch;  // "Włącz regulator": set closes the loop
  QCheckBox* enable_noise;
  QCheckBox* enable_load;      // "Zakłócenie obciążenia"
  QCheckBox* manual_switch;    // "Ręcznie": the PID's output held at "u ręczne:"
  QCheckBox* start_from_rest;  // "Start od spoczynku": Start builds a new loop first
  QGroupBox* pid_group = nullptr;
  QGroupBox* two_position_group = nullptr;
  QLabel* equation_picture_ = nullptr;
  QPushButton* apply_controller_button = nullptr;
  QPushButton* apply_params_button = nullptr;
  Exercise settings_;
  bool sample_fallbacks_ = false;
};
