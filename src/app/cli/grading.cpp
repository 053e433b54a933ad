#include "cli/grading.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "files/exercise_file.h"
#include "files/exercise_key.h"
#include "files/file_saving.h"
#include "grading/graded_run.h"
#include "text/number_text.h"
#include "threads/worker_threads.h"

namespace {

std::string number_text(double value) {
  char text[32];
  return std::string(text, regsim::write_number_text(text, value, ','));
}

// A field of the table as RFC 4180 writes one: quoted when it holds the
// separator, a quote or a line break, its quotes doubled.
std::string field(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

std::string header(const Task& task) {
  std::string line = "plik;autor";
  for (const regsim::Criterion& c : task.criteria) {
    const std::string title = regsim::criterion_text(c, ',');
    line += ";" + field(title) + ";" + field(title + " spełnione");
  }
  return line + ";punkty;maks.;uwagi\r\n";
}

// The files to grade: each one given, and every *.json of each folder.
QStringList solution_files(const QStringList& inputs) {
  QStringList files;
  for (const QString& input : inputs) {
    const QFileInfo info(input);
    if (info.isDir()) {
      for (const QFileInfo& entry : QDir(input).entryInfoList({"*.json"}, QDir::Files, QDir::Name)) {
        files << entry.filePath();
      }
    } else {
      files << input;
    }
  }
  std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return QFileInfo(a).fileName() < QFileInfo(b).fileName();
  });
  return files;
}

// The locked settings as the task has them; what the file had changed is
// named in the remarks.
QStringList apply_locked(const Exercise& task_exercise, Exercise& solution) {
  QStringList changed;
  for (const ExerciseKey& key : exercise_keys()) {
    const bool locked = task_exercise.task->locked.contains(QString::fromLatin1(key.group)) ||
                        task_exercise.task->locked.contains(key.dotted());
    if (!locked) continue;
    const QByteArray wanted = key.json(task_exercise);
    if (key.json(solution) == wanted) continue;
    changed << key.dotted();
    const QJsonValue value = QJsonDocument::fromJson("[" + wanted + "]").array().first();
    (void)key.read_json(value, solution);
  }
  return changed;
}

std::string empty_row(const std::string& name, const std::string& author, const Task& task, const QString& why) {
  std::string line = field(name) + ";" + field(author);
  for (std::size_t i = 0; i < task.criteria.size(); ++i) line += ";;";
  int most = 0;
  for (const regsim::Criterion& c : task.criteria) most += c.points;
  return line + ";0;" + std::to_string(most) + ";" + field(why.toStdString()) + "\r\n";
}

std::string graded_row(const QString& path, const Exercise& task_exercise) {
  const std::string name = QFileInfo(path).fileName().toStdString();
  const Task& task = *task_exercise.task;
  const ExerciseRead read = read_exercise_file(path);
  if (!read.exercise) return empty_row(name, {}, task, "nie wczytano pliku: " + read.error);
  Exercise solution = *read.exercise;
  const std::string author = solution.solution ? solution.solution->author.toStdString() : std::string();
  if (!solution.task || solution.task->title != task.title || solution.task->criteria != task.criteria) {
    return empty_row(name, author, task, "plik zawiera inne zadanie (inny tytuł lub inne kryteria)");
  }
  QStringList remarks;
  for (const QString& key : apply_locked(task_exercise, solution)) {
    remarks << QString("zmieniono zablokowane ustawienie %1, oceniono z wartością z zadania").arg(key);
  }
  const regsim::GradedRun graded = regsim::grade_run(solution.run, task.duration, task.criteria);
  if (graded.failure) remarks << "symulacja zatrzymana: " + QString::fromStdString(graded.failure.plant_reason);
  std::string line = field(name) + ";" + field(author);
  for (std::size_t i = 0; i < task.criteria.size(); ++i) {
    line += ";";
    if (graded.values[i]) line += number_text(*graded.values[i]);
    line += graded.passed[i] ? ";tak" : ";nie";
  }
  line += ";" + std::to_string(graded.points) + ";" + std::to_string(graded.most) + ";" +
          field(remarks.join("; ").toStdString());
  return line + "\r\n";
}

// Every solution graded on all cores, the rows in the files' order; a
// terminal watching sees how far it has got.
std::vector<std::string> graded_rows(const QStringList& files, const Exercise& task_exercise, std::ostream& err) {
  std::vector<std::string> rows(static_cast<std::size_t>(files.size()));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  const bool terminal = isatty(STDERR_FILENO) == 1;
  std::mutex progress;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  regsim::WorkerThreads().run(std::clamp<std::size_t>(rows.size(), 1, cores), [&](std::size_t) {
    for (std::size_t i = next++; i < rows.size(); i = next++) {
      rows[i] = graded_row(files[static_cast<qsizetype>(i)], task_exercise);
      const std::size_t count = ++done;
      if (terminal) {
        const std::lock_guard lock(progress);
        err << "\rOcenianie: " << count << " z " << rows.size() << std::flush;
      }
    }
  });
  if (terminal && !rows.empty()) err << '\n';
  return rows;
}

}  // namespace

ExitCode run_grade(const QString& task_path, const QStringList& inputs, const QString& output, std::ostream& err) {
  const ExerciseRead task_read = read_exercise_file(task_path);
  if (!task_read.exercise) {
    err << QString("Nie wczytano zadania %1: %2\n").arg(task_path, task_read.error).toStdString();
    return ExitCode::Refused;
  }
  if (!task_read.exercise->task) {
    err << QString("Plik %1 nie zawiera zadania (grupy „task”).\n").arg(task_path).toStdString();
    return ExitCode::Refused;
  }
  const Exercise& task_exercise = *task_read.exercise;
  const QStringList files = solution_files(inputs);
  const std::vector<std::string> rows = graded_rows(files, task_exercise, err);
  // Whole or not at all, as every table: a row a solution, in order.
  const QString failure = save_file(output, [&](const FileSink& sink) {
    if (!sink(header(*task_exercise.task))) return false;
    for (const std::string& row : rows) {
      if (!sink(row)) return false;
    }
    return true;
  });
  if (!failure.isEmpty()) {
    err << QString("Nie udało się zapisać pliku %1: %2.\n").arg(output, failure).toStdString();
    return ExitCode::NotWritten;
  }
  return ExitCode::Done;
}
