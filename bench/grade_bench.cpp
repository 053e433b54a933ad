// Grading a class as a teacher does it: `regsim --grade` over a folder of
// 30 solutions, each graded by a run from rest of 30 s at dt 0.01, started
// as a fresh process and timed by the wall clock, with every core and with
// the process held to one core (taskset -c 0) beside it.
//   grade_bench [RUNS]   RUNS fresh processes each (default 5); min / median / max
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/exercise_file.h"

namespace {

Exercise task_exercise() {
  Exercise e;
  e.run.plant = {0.0, 1.5, 1.5, 0.9};
  e.run.closed_loop = true;
  e.run.sp_base = 1.0;
  e.run.dt = 0.01;
  Task task;
  task.title = "Regulator PI obiektu inercyjnego";
  task.duration = 30.0;
  task.locked = {"plant", "simulation"};
  task.criteria = {{regsim::GradedFigure::Overshoot, {}, 10.0, {}, 2},
                   {regsim::GradedFigure::SettlingTime, {}, 8.0, {}, 1},
                   {regsim::GradedFigure::SteadyError, {}, {}, 0.01, 1},
                   {regsim::GradedFigure::Stable, {}, {}, {}, 1}};
  e.task = task;
  return e;
}

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f s", v.front(), v[v.size() / 2], v.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir dir;
  const QString task = dir.filePath("zadanie.json");
  if (!save_exercise_file(task, task_exercise()).isEmpty()) return 1;
  QDir(dir.path()).mkdir("klasa");
  for (int i = 0; i < 30; ++i) {
    Exercise e = task_exercise();
    e.run.pid.kp = 0.5 + 0.1 * i;
    e.run.pid.ki = 0.2 + 0.05 * i;
    e.solution = Solution{QString("Student %1").arg(i), "2027-01-08T10:15:00Z", "regsim"};
    if (!save_exercise_file(dir.filePath(QString("klasa/s%1.json").arg(i, 2, 10, QChar('0'))), e).isEmpty()) return 1;
  }
  const std::string grade = std::string(REGSIM_PROGRAM) + " --grade " + task.toStdString() + " " +
                            dir.filePath("klasa").toStdString() + " --output " +
                            dir.filePath("oceny.csv").toStdString() + " 2>/dev/null";
  std::vector<double> all, one;
  for (int r = 0; r < runs; ++r) {
    all.push_back(seconds_of(grade));
    one.push_back(seconds_of("taskset -c 0 " + grade));
  }
  std::printf("grade_bench: 30 solutions, 30 s runs at dt 0.01, %d fresh processes each; min / median / max; "
              "target: every core <= 1 s\n",
              runs);
  std::printf("  every core   %s\n", summary(all).c_str());
  std::printf("  one core     %s\n", summary(one).c_str());
  std::sort(all.begin(), all.end());
  std::sort(one.begin(), one.end());
  std::printf("  one core / every core (medians): %.2f\n", one[one.size() / 2] / all[all.size() / 2]);
  return 0;
}
