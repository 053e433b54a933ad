// The figure of a batch run, its lab report and the reports of a graded
// class, made by the program as a teacher starts it: with no display to
// reach at all.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <csignal>
#include <functional>
#include <sys/resource.h>

#include "figures/figure_lines.h"
#include "files/exercise_file.h"
#include "pdf_reading.h"

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kTask = QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi.json";
const QString kSolution = QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi_rozwiazanie.json";

class ProgramDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    Exercise e;
    e.preset = "Inercyjny 2";
    e.run.plant = {0.0, 1.5, 1.5, 0.9};
    e.run.closed_loop = true;
    e.run.pid.ki = 1.0;
    e.run.sp_base = 1.0;
    e.show_u = true;
    exercise = dir.filePath("ćwiczenie.json");
    ASSERT_EQ(save_exercise_file(exercise, e), QString());
  }

  // The program with no display to reach: a batch run must not need one.
  // `in_child` runs in the program's process before it starts.
  int run(const QStringList& arguments, std::function<void()> in_child = {}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    if (in_child) program.setChildProcessModifier(in_child);
    program.start(REGSIM_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(120000));
    out = program.readAllStandardOutput();
    err = QString::fromUtf8(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QStringList batch(const QStringList& more) const {
    return QStringList{"--batch", exercise, "--duration", "10", "--set", "controller.kp=3"} + more;
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  QTemporaryDir dir;
  QString exercise;
  QByteArray out;
  QString err;
};

// The signature, the header chunk first and the end chunk last: a PNG
// written whole.
bool is_png(const QByteArray& b) {
  return b.startsWith("\x89PNG\r\n\x1a\n") && b.mid(12, 4) == "IHDR" && b.right(8).left(4) == "IEND";
}

// Well-formed XML whose root is <svg>, with something drawn in it.
bool is_svg(const QByteArray& b) {
  QXmlStreamReader xml(b);
  bool root = false;
  int drawn = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (!root && xml.name() != QLatin1StringView("svg")) return false;
    if (root && (xml.name() == QLatin1StringView("path") || xml.name() == QLatin1StringView("polyline"))) ++drawn;
    root = true;
  }
  return !xml.hasError() && root && drawn > 0;
}

bool is_pdf(const QByteArray& b) { return b.startsWith("%PDF-") && b.trimmed().endsWith("%%EOF"); }

struct PlotCase {
  const char* suffix;
  bool (*valid)(const QByteArray&);
};

void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.suffix; }

class PlotFile : public ProgramDrawing, public ::testing::WithParamInterface<PlotCase> {};

// The golden tests read --batch's standard output byte for byte: a figure
// drawn beside it must leave it as it was.
TEST_P(PlotFile, IsAWholeFileOfItsTypeAndLeavesTheStandardOutputAsItWas) {
  ASSERT_EQ(run(batch({"--figures"})), 0) << err.toStdString();
  const QByteArray plain = out;
  ASSERT_FALSE(plain.isEmpty());
  const QString figure = path(QString("wykres.") + GetParam().suffix);
  ASSERT_EQ(run(batch({"--figures", "--plot", figure})), 0) << err.toStdString();
  EXPECT_EQ(out, plain);
  EXPECT_TRUE(GetParam().valid(contents(figure))) << contents(figure).left(64).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Types, PlotFile,
                         ::testing::Values(PlotCase{"png", is_png}, PlotCase{"svg", is_svg}, PlotCase{"pdf", is_pdf},
                                           PlotCase{"PNG", is_png}),
                         [](const auto& info) { return std::string(info.param.suffix); });

// The title names each setting of the run away from its default, and no
// other: Ki is the exercise's 1.0, but the window's own switches and pace
// do not shape the run.
TEST_F(ProgramDrawing, TheFigureIsTitledWithTheSettingsThatDifferFromTheDefaults) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const QString figure = path("wykres.pdf");
  ASSERT_EQ(run(batch({"--plot", figure})), 0) << err.toStdString();
  // The title is the figure's first text; a line of it breaks between items.
  const QString title = pdf_text(figure).section("\n\n", 0, 0);
  const QStringList items = title.split(QRegularExpression("\\s*[·\n]\\s*"));
  EXPECT_EQ(items, (QStringList{"Typ obiektu: Inercyjny 2", "b: 1.5", "c: 1.5", "k: 0.9", "Włącz regulator: tak",
                                "Kp: 3.0", "Ki: 1.0", "Baza: 1.0"}))
      << title.toStdString();
}

struct PictureRefusal {
  const char* name;
  const char* option;
  const char* file;
  const char* message;  // %1: the file
  bool full_disk;       // no file may grow past 1 KiB: a write fails
};

void PrintTo(const PictureRefusal& c, std::ostream* os) { *os << c.name; }

class UnwrittenPicture : public ProgramDrawing, public ::testing::WithParamInterface<PictureRefusal> {};

// Refused as every unwritten output is, with status 1; nothing is left
// in part, and a file already there stays as it was.
TEST_P(UnwrittenPicture, EndsWithOneAndLeavesWhatWasThere) {
  const PictureRefusal& c = GetParam();
  const QString target = path(QString::fromUtf8(c.file));
  const QByteArray old = "stary plik";
  if (c.full_disk) {
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(old);
  }
  const auto small_files = [] {
    rlimit small{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_IGN);
  };
  EXPECT_EQ(run(batch({c.option, target}), c.full_disk ? std::function<void()>(small_files) : nullptr), 1);
  const QString message = QString::fromUtf8(c.message).arg(target);
  EXPECT_TRUE(err.contains(message)) << err.toStdString();
  if (c.full_disk) {
    EXPECT_EQ(contents(target), old);
  } else {
    EXPECT_FALSE(QFile::exists(target));
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.full_disk ? 2 : 1)
      << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwrittenPicture,
    ::testing::Values(
        PictureRefusal{"plot_of_another_type", "--plot", "wykres.jpg",
                       "Nie udało się zapisać wykresu do pliku %1: nieznany typ pliku; wybierz PNG, SVG lub PDF.\n",
                       false},
        PictureRefusal{"plot_without_a_type", "--plot", "wykres",
                       "Nie udało się zapisać wykresu do pliku %1: nieznany typ pliku; wybierz PNG, SVG lub PDF.\n",
                       false},
        PictureRefusal{"report_that_is_no_pdf", "--report", "raport.txt",
                       "Nie udało się zapisać raportu do pliku %1: raport zapisuje się jako PDF; nadaj plikowi "
                       "rozszerzenie .pdf.\n",
                       false},
        PictureRefusal{"plot_in_a_missing_folder", "--plot", "brak/wykres.png",
                       "Nie udało się zapisać wykresu do pliku %1: ", false},
        PictureRefusal{"report_in_a_missing_folder", "--report", "brak/raport.pdf",
                       "Nie udało się zapisać raportu do pliku %1: ", false},
        PictureRefusal{"plot_on_a_full_disk", "--plot", "wykres.png", "Nie udało się zapisać wykresu do pliku %1: ",
                       true},
        PictureRefusal{"report_on_a_full_disk", "--report", "raport.pdf",
                       "Nie udało się zapisać raportu do pliku %1: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A student's report: the task, the author, the exact file it was made
// from, every quality figure as --figures prints it for the same run, and
// the points --grade gives the same file.
TEST_F(ProgramDrawing, AReportNamesTheTaskTheAuthorTheFileAndTheGradesPoints) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const QString solution = path("anna.json");
  ASSERT_TRUE(QFile::copy(kSolution, solution));
  const QString report = path("raport.pdf");
  ASSERT_EQ(run({"--batch", solution, "--duration", "30", "--figures"}), 0) << err.toStdString();
  const QStringList printed = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
  // The report alone: its run follows the figures all the same.
  ASSERT_EQ(run({"--batch", solution, "--duration", "30", "--report", report}), 0) << err.toStdString();
  ASSERT_EQ(printed.size(), static_cast<qsizetype>(regsim::kFigureCount));
  const QString rows = pdf_layout_text(report);
  for (const QString& line : printed) {
    // "Czas regulacji: 9.65 s": the label, then its value in the next cell
    // (where the reader may drop the narrow blank before a unit).
    const qsizetype colon = line.indexOf(": ");
    QStringList value;
    for (const QString& part : line.mid(colon + 2).split(QRegularExpression("\\s"))) {
      value << QRegularExpression::escape(part);
    }
    const QRegularExpression cell(QRegularExpression::escape(line.left(colon + 1)) + "\\s+" + value.join("\\s*") +
                                  "(\\s|$)");
    EXPECT_TRUE(rows.contains(cell)) << line.toStdString() << " in:\n" << rows.toStdString();
  }
  ASSERT_EQ(run({"--grade", kTask, solution, "--output", path("oceny.csv")}), 0) << err.toStdString();
  const QStringList row = QString::fromUtf8(contents(path("oceny.csv"))).split("\r\n")[1].split(';');
  const QString points = QString("Punkty: %1 / %2").arg(row[row.size() - 3], row[row.size() - 2]);

  const QString text = pdf_text(report);
  const QString hash = QCryptographicHash::hash(contents(solution), QCryptographicHash::Sha256).toHex();
  for (const QString& wanted : {QString("Regulator PI obiektu inercyjnego (zadanie 3)"), QString("Anna Nowak"),
                                QString("Dobierz Kp i Ki tak"), hash, points, QString("Przeregulowanie ≤ 10.0 %")}) {
    EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << " in:\n" << text.toStdString();
  }
}

// One report per solution, named after its file; a file that could not be
// graded gets a short one saying why, and a name met twice a number.
TEST_F(ProgramDrawing, GradingWritesOneReportPerSolutionNamedAfterIt) {
  QDir(dir.path()).mkpath("klasa");
  QDir(dir.path()).mkpath("druga");
  ASSERT_TRUE(QFile::copy(kSolution, path("klasa/jan.json")));
  ASSERT_TRUE(QFile::copy(kSolution, path("druga/jan.json")));
  ExerciseRead read = read_exercise_file(kSolution);
  ASSERT_TRUE(read.exercise);
  Exercise other = *read.exercise;
  other.run.pid.kp = 0.2;
  other.solution->author = "Ewa Lis";
  ASSERT_EQ(save_exercise_file(path("klasa/ewa.json"), other), QString());
  other.task->title = "Inne zadanie";
  ASSERT_EQ(save_exercise_file(path("klasa/inne.json"), other), QString());
  QFile broken(path("klasa/zepsute.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("{ nie json");
  broken.close();

  const QString folder = path("raporty");
  ASSERT_EQ(run({"--grade", kTask, path("klasa"), path("druga"), "--output", path("oceny.csv"), "--reports", folder}),
            0)
      << err.toStdString();
  const QStringList reports = QDir(folder).entryList({"*.pdf"}, QDir::Files, QDir::Name);
  EXPECT_EQ(reports, (QStringList{"ewa.pdf", "inne.pdf", "jan (2).pdf", "jan.pdf", "zepsute.pdf"}));
  for (const QString& name : reports) EXPECT_TRUE(is_pdf(contents(QDir(folder).filePath(name)))) << name.toStdString();
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";

  // Each report's points are those of its row (both jan.json are the same file).
  const QStringList lines = QString::fromUtf8(contents(path("oceny.csv"))).split("\r\n", Qt::SkipEmptyParts);
  for (const QString& line : lines.mid(1)) {
    const QStringList cells = line.split(';');
    const QString name = QString(cells[0]).replace(".json", ".pdf");
    const QString text = pdf_text(QDir(folder).filePath(name));
    const QString points = QString("Punkty: %1 / %2").arg(cells[cells.size() - 3], cells[cells.size() - 2]);
    EXPECT_TRUE(text.contains(points)) << name.toStdString() << ": " << points.toStdString();
  }
  EXPECT_TRUE(pdf_text(QDir(folder).filePath("ewa.pdf")).contains("Ewa Lis"));
  const QString unread = pdf_text(QDir(folder).filePath("zepsute.pdf"));
  EXPECT_TRUE(unread.contains("Nie oceniono: nie wczytano pliku")) << unread.toStdString();
  EXPECT_TRUE(pdf_text(QDir(folder).filePath("inne.pdf")).contains("Nie oceniono: plik zawiera inne zadanie"));
}

// A folder of reports that cannot be made is an output that cannot be
// written: status 1, before any grading, and no table.
TEST_F(ProgramDrawing, AReportFolderThatCannotBeMadeWritesNothing) {
  QFile blocking(path("raporty"));
  ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
  blocking.close();
  EXPECT_EQ(run({"--grade", kTask, kSolution, "--output", path("oceny.csv"), "--reports", path("raporty")}), 1);
  EXPECT_TRUE(err.contains("Nie udało się utworzyć folderu raportów " + path("raporty"))) << err.toStdString();
  EXPECT_FALSE(QFile::exists(path("oceny.csv")));
}

}  // namespace
