#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "map/map_computation.h"
#include "window/param_field.h"
#include "sweep/tuning_map.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TuningMapPlot;

// The tab "Mapa nastaw": one quality figure over a grid of two PID gains,
// each point a run from rest of the loop the window holds, with the border
// of stability and the best point. It keeps the last map computed until
// the next one is done; the gains a click picks go into the window's
// fields, left unapplied like those of "Dobierz nastawy".
class TuningMapTab : public QWidget {
  Q_OBJECT

 public:
  // The window's gain fields, which give the present gains and take a
  // picked point.
  struct GainFields {
    ParamField* kp;
    ParamField* ki;
    ParamField* kd;
  };
  // The settings the map starts from: the run the window would make now.
  using BaseSettings = std::function<regsim::RunSettings()>;

  TuningMapTab(GainFields fields, BaseSettings base, QWidget* parent = nullptr);
  ~TuningMapTab() override;

  // "Oblicz mapę", "Anuluj mapę".
  void compute();
  void cancel();
  bool computing() const { return computation_ != nullptr; }
  const std::optional<regsim::TuningMap>& map() const { return map_; }
  // Shows the present gains of the fields as the cross.
  void show_present_gains();

  struct AxisControls {
    QComboBox* gain;
    ParamField from;
    ParamField to;
    QCheckBox* log;
  };
  AxisControls x_axis;
  AxisControls y_axis;
  QSpinBox* resolution;
  QComboBox* figure;
  ParamField duration;
  QPushButton* compute_button;
  QProgressBar* progress;
  QPushButton* cancel_button;
  QPushButton* export_button;
  QLineEdit* best_point;
  QLineEdit* pointer_readout;  // the gains and figure under the pointer
  TuningMapPlot* plot;

 signals:
  // A message for the window's status line.
  void status_message(const QString& text);
  // "Eksportuj mapę": the window asks for the file, as for its plots.
  void export_requested();

 private:
  AxisControls make_axis(const QString& name, regsim::Gain gain, double to);
  QWidget* build_controls();
  void add_axis_row(QGridLayout* grid, int row, const QString& name, AxisControls& axis);
  void add_tooltips();
  std::optional<regsim::MapRequest> request();
  void poll();
  void finish();
  void hover(QMouseEvent* event);
  void pick(QMouseEvent* event);
  ParamField* field_of(regsim::Gain gain) const;
  QString point_text(int ix, int iy) const;

  GainFields fields_;
  BaseSettings base_;
  std::optional<regsim::TuningMap> map_;
  std::unique_ptr<MapComputation> computation_;
  QTimer poll_timer_;  // progress while a map is computed
  QElapsedTimer elapsed_;
};
