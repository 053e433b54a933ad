#pragma once

#include <QGroupBox>
#include <array>

#include "figures/figure_lines.h"

class QLineEdit;

// The titled frame "Wskaźniki jakości": every quality figure of the run as a
// label and a read-only field, "—" where the figure is not defined.
class QualityFiguresFrame : public QGroupBox {
  Q_OBJECT

 public:
  enum class Figure {
    Overshoot,
    RiseTime,
    SettlingTime,
    SteadyError,
    Saturation,
    IAE,
    ISE,
    Switches,
    CyclePeriod,
    CycleAmplitude,
    LoadDeviation,
    RecoveryTime,
  };
  static constexpr int kFigures = static_cast<int>(regsim::kFigureCount);

  explicit QualityFiguresFrame(QWidget* parent = nullptr);

  void show_figures(const regsim::FigureValues& values);
  QLineEdit* field(Figure figure) const { return fields_[static_cast<std::size_t>(figure)]; }
  static QString label_of(Figure figure);
  // What the figure measures, in one sentence with its unit.
  static QString tip_of(Figure figure);

 signals:
  // After every show_figures, with the values shown.
  void figures_shown(const regsim::FigureValues& values);

 private:
  void put(Figure figure, const std::string& text);
  void show_event_figures(regsim::FigureEvent event);
  void explain_pending(bool awaiting_rest);

  std::array<QLineEdit*, kFigures> fields_{};
  std::array<QLabel*, kFigures> labels_{};
};
