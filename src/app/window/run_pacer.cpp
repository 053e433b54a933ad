#include "run_pacer.h"

#include <QComboBox>
#include <climits>

#include "exercise_key.h"
#include "setting_names.h"

RunPacer::RunPacer(QWidget* parent) : list(new QComboBox(parent)) {
  // Item order is the order of regsim::PaceMode.
  list->addItems(pace_names());
  const ExerciseKey& pace = exercise_key(u"simulation.pace");
  list->setAccessibleName(pace.label_text());
  // The first pace, the default, is named first, "(jak dotąd)".
  list->setToolTip(QString::fromUtf8(pace.meaning));
  wall_.start();
  QObject::connect(list, &QComboBox::currentIndexChanged, list,
                   [this](int index) { clock_ = regsim::PaceClock(static_cast<regsim::PaceMode>(index)); });
}

bool RunPacer::follows_clock(double dt) const { return mode() != regsim::PaceMode::TickClock && dt > 0; }

std::size_t RunPacer::begin_tick(double dt, std::uint64_t generation) {
  tick_cost_.start();
  const std::int64_t now = wall_.nsecsElapsed();
  if (!clock_.anchored() || generation != generation_) {
    clock_.anchor(now);
    generation_ = generation;
  }
  return clock_.due(now, dt, budget_.limit());
}

void RunPacer::end_tick(std::size_t recorded, double dt) {
  // One addition per sample, as the samples' times add up.
  for (std::size_t i = 0; i < recorded; ++i) clock_.advance(dt);
  budget_.observe(recorded, tick_cost_.nsecsElapsed());
}

int RunPacer::wait_ms(double dt) const {
  const std::int64_t ns = clock_.wait_ns(wall_.nsecsElapsed(), dt);
  // Rounded up: a timer that fires before the deadline finds nothing due.
  if (ns / 1'000'000 >= INT_MAX) return INT_MAX;
  return static_cast<int>((ns + 999'999) / 1'000'000);
}
