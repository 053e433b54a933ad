#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "grading/criterion.h"

// A task a teacher hands out with an exercise: what to do, how long the
// graded run from rest lasts, which settings the student may not change
// (groups or keys as --set writes them: "plant", "controller.u_max"), and
// what counts as a solution.
struct Task {
  QString title;
  QString text;
  double duration = 30.0;  // s
  QStringList locked;
  std::vector<regsim::Criterion> criteria;

  bool operator==(const Task&) const = default;
};

// Who saved a solution of a task, when and with what.
struct Solution {
  QString author;
  QString saved;
  QString program;

  bool operator==(const Solution&) const = default;
};
