#include "cli/grading.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "files/exercise_file.h"
#include "files/exercise_key.h"
#include "files/file_saving.h"
#include "grading/graded_run.h"
#include "run/run_from_rest.h"
#include "report/file_digest.h"
#include "report/lab_report.h"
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

// One solution graded: its row of the table and, for its report, the run
// graded with the settings it was graded with.
struct GradedSolution {
  std::string row;
  QString author;
  QString not_graded;  // why, when it has no marks
  Exercise exercise;   // as graded: its free settings, the task's locked ones
  QStringList remarks;
  regsim::GradedRun graded;
  std::unique_ptr<regsim::Run> run;  // kept only for a report
};

// The graded run again with a time window that holds all of it, for its
// report's figure: the step the criteria measure is then in view, while the
// figures stay those the task's own window gave.
std::unique_ptr<regsim::Run> whole_run(regsim::RunSettings settings, double duration) {
  settings.window = duration;
  auto run = std::make_unique<regsim::Run>(settings);
  regsim::run_from_rest(*run, regsim::RunLength{std::nullopt, duration});
  return run;
}

GradedSolution grade_solution(const QString& path, const Exercise& task_exercise, bool keep_run) {
  GradedSolution s;
  const std::string name = QFileInfo(path).fileName().toStdString();
  const Task& task = *task_exercise.task;
  const ExerciseRead read = read_exercise_file(path);
  if (!read.exercise) {
    s.not_graded = "nie wczytano pliku: " + read.error;
    s.row = empty_row(name, {}, task, s.not_graded);
    return s;
  }
  s.exercise = *read.exercise;
  if (s.exercise.solution) s.author = s.exercise.solution->author;
  const std::string author = s.author.toStdString();
  if (!s.exercise.task || s.exercise.task->title != task.title || s.exercise.task->criteria != task.criteria) {
    s.not_graded = "plik zawiera inne zadanie (inny tytuł lub inne kryteria)";
    s.row = empty_row(name, author, task, s.not_graded);
    return s;
  }
  for (const QString& key : apply_locked(task_exercise, s.exercise)) {
    s.remarks << QString("zmieniono zablokowane ustawienie %1, oceniono z wartością z zadania").arg(key);
  }
  // The task as its teacher wrote it, text and all, for the report.
  s.exercise.task = task;
  auto run = std::make_unique<regsim::Run>(s.exercise.run);
  s.graded = regsim::grade_run(*run, task.duration, task.criteria);
  if (keep_run) s.run = run->settings().window < task.duration ? whole_run(s.exercise.run, task.duration) : std::move(run);
  const regsim::GradedRun& graded = s.graded;
  if (graded.failure) s.remarks << "symulacja zatrzymana: " + QString::fromStdString(graded.failure.plant_reason);
  std::string line = field(name) + ";" + field(author);
  for (std::size_t i = 0; i < task.criteria.size(); ++i) {
    line += ";";
    if (graded.values[i]) line += number_text(*graded.values[i]);
    line += graded.passed[i] ? ";tak" : ";nie";
  }
  line += ";" + std::to_string(graded.points) + ";" + std::to_string(graded.most) + ";" +
          field(s.remarks.join("; ").toStdString());
  s.row = line + "\r\n";
  return s;
}

// Where the reports go, one per solution named after its file; a name
// that comes twice (the same file name in two folders) gets " (2)".
class ReportFolder {
 public:
  ReportFolder(const QString& folder, const RunPictures& pictures) : folder_(folder), pictures_(pictures) {}

  // Writes the report of `s`, graded from `path`; false after telling `err` why not.
  bool write(const QString& path, const GradedSolution& s, const Exercise& task_exercise, std::ostream& err) {
    const QString target = next_name(QFileInfo(path).completeBaseName());
    const QString reason = pictures_.report ? pictures_.report(target, report_of(path, s, task_exercise), s.run.get(),
                                                               s.exercise)
                                            : QString("rysowanie niedostępne");
    if (reason.isEmpty()) return true;
    err << QString("Nie udało się zapisać raportu do pliku %1: %2.\n").arg(target, reason).toStdString();
    return false;
  }

 private:
  QString next_name(const QString& base) {
    const int n = ++used_[base];
    return QDir(folder_).filePath(n == 1 ? base + ".pdf" : QString("%1 (%2).pdf").arg(base).arg(n));
  }

  static LabReport report_of(const QString& path, const GradedSolution& s, const Exercise& task_exercise) {
    const QDateTime now = QDateTime::currentDateTime();
    if (!s.not_graded.isEmpty()) return LabReport::not_graded(*task_exercise.task, path, s.author, s.not_graded, now);
    LabReport::Facts facts;
    facts.exercise = s.exercise;
    facts.source = path;
    facts.sha256 = sha256_of_file(path);
    facts.made = now;
    facts.run = LabReport::from_rest_caption(s.run->series(), s.exercise.run.dt);
    facts.figures = s.graded.figures;
    facts.graded = s.graded;
    facts.remarks = s.remarks;
    return LabReport::of(facts);
  }

  QString folder_;
  const RunPictures& pictures_;
  QHash<QString, int> used_;
};

// Every solution graded on all cores, the rows in the files' order; a
// terminal watching sees how far it has got. With reports, the solutions go
// a core's worth at a time, so that only so many runs are kept at once,
// and their reports are drawn here, on the thread the painter belongs to.
std::vector<std::string> graded_rows(const QStringList& files, const Exercise& task_exercise, std::ostream& err,
                                     ReportFolder* reports, bool& reports_written) {
  std::vector<std::string> rows(static_cast<std::size_t>(files.size()));
  std::atomic<std::size_t> done{0};
  const bool terminal = isatty(STDERR_FILENO) == 1;
  std::mutex progress;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t chunk = reports ? cores : std::max<std::size_t>(rows.size(), 1);
  reports_written = true;
  for (std::size_t first = 0; first < rows.size(); first += chunk) {
    const std::size_t end = std::min(rows.size(), first + chunk);
    std::vector<GradedSolution> graded(end - first);
    std::atomic<std::size_t> next{first};
    regsim::WorkerThreads().run(std::clamp<std::size_t>(end - first, 1, cores), [&](std::size_t) {
      for (std::size_t i = next++; i < end; i = next++) {
        graded[i - first] = grade_solution(files[static_cast<qsizetype>(i)], task_exercise, reports != nullptr);
        const std::size_t count = ++done;
        if (terminal) {
          const std::lock_guard lock(progress);
          err << "\rOcenianie: " << count << " z " << rows.size() << std::flush;
        }
      }
    });
    for (std::size_t i = first; i < end; ++i) {
      rows[i] = graded[i - first].row;
      if (reports && !reports->write(files[static_cast<qsizetype>(i)], graded[i - first], task_exercise, err)) {
        reports_written = false;
      }
    }
  }
  if (terminal && !rows.empty()) err << '\n';
  return rows;
}

}  // namespace

ExitCode run_grade(const QString& task_path, const QStringList& inputs, const QString& output, std::ostream& err,
                   const QString& reports_folder, const RunPictures& pictures) {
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
  std::optional<ReportFolder> reports;
  if (!reports_folder.isEmpty()) {
    if (!QDir().mkpath(reports_folder)) {
      err << QString("Nie udało się utworzyć folderu raportów %1.\n").arg(reports_folder).toStdString();
      return ExitCode::NotWritten;
    }
    reports.emplace(reports_folder, pictures);
  }
  const QStringList files = solution_files(inputs);
  bool reports_written = true;
  const std::vector<std::string> rows =
      graded_rows(files, task_exercise, err, reports ? &*reports : nullptr, reports_written);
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
  return reports_written ? ExitCode::Done : ExitCode::NotWritten;
}
