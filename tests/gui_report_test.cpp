// "Raport PDF…" in the window, and the pages a lab report is painted on:
// real text a search finds, inside the page, going on over as many pages
// as it needs.
#include <QAccessible>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "analysis/settings_analysis.h"
#include "figures/figure_lines.h"
#include "files/exercise_file.h"
#include "gui_fixture.h"
#include "grading/graded_run.h"
#include "pdf_reading.h"
#include "report/lab_report.h"
#include "report/report_writer.h"
#include "report/run_figure.h"
#include "run/run_from_rest.h"

namespace {

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class WindowReport : public GuiTest {
 protected:
  void open_exercise(const QString& path) {
    open_answer = path;
    action(gui, "Wczytaj ćwiczenie…")->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  }

  QTemporaryDir dir;
};

// Accessibility tools never list a popup: the entry is a child of the
// menu button "Ćwiczenie", named as it reads, and says what it writes.
TEST_F(WindowReport, TheActionIsInTheExerciseMenuUnderItsName) {
  QAccessibleInterface* menu_button = QAccessible::queryAccessibleInterface(button(gui, "Ćwiczenie"));
  ASSERT_NE(menu_button, nullptr);
  QStringList names;
  for (int i = 0; i < menu_button->childCount(); ++i) names << menu_button->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(names.contains("Raport PDF…")) << names.join(", ").toStdString();
  QAction* report = action(gui, "Raport PDF…");
  EXPECT_EQ(report->text(), "Raport PDF…");
  EXPECT_TRUE(report->toolTip().startsWith("Zapisuje raport z ćwiczenia (PDF, A4)")) << report->toolTip().toStdString();
}

// A student's report of the task open: its title and text, the author of
// the solution, every quality figure and analysis line, the criteria and
// the points --grade gives the settings as they stand.
TEST_F(WindowReport, AReportOfATaskHoldsTheTitleTheAuthorTheFiguresAndThePoints) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  open_exercise(QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi_rozwiazanie.json");
  click(button(gui, "Start"));
  for (int i = 0; i < 100; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  report_answer = dir.filePath("raport.pdf");
  action(gui, "Raport PDF…")->trigger();
  // The task's run from rest goes in the background; the window says so.
  EXPECT_TRUE(status().startsWith("Przygotowywanie raportu")) << status().toStdString();
  ASSERT_TRUE(wait_until([&] { return status().startsWith("Zapisano raport"); }));
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(report_dialogs, 1);
  EXPECT_EQ(status(), "Zapisano raport do pliku " + report_answer);

  const Exercise e = gui->exercise();
  const regsim::GradedRun graded = regsim::grade_run(e.run, e.task->duration, e.task->criteria);
  const QString text = pdf_text(report_answer);
  QStringList wanted{e.task->title, "Anna Nowak", "Dobierz Kp i Ki tak", "Przeregulowanie ≤ 10.0 %",
                     QString("Punkty: %1 / %2").arg(graded.points).arg(graded.most)};
  for (const std::string_view label : regsim::kFigureLabels) wanted << utf8(label);
  for (const regsim::AnalysisLine& line : regsim::settings_analysis_lines(e.run)) wanted << utf8(line.label);
  for (const QString& w : wanted) EXPECT_TRUE(text.contains(w)) << w.toStdString() << " in:\n" << text.toStdString();
}

TEST_F(WindowReport, ACancelWritesNothingAndANameThatIsNoPdfIsRefused) {
  action(gui, "Raport PDF…")->trigger();
  EXPECT_EQ(report_dialogs, 1);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  report_answer = dir.filePath("raport.txt");
  action(gui, "Raport PDF…")->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "Błąd zapisu: Nie zapisano raportu do pliku " + report_answer +
                           ":\nraport zapisuje się jako PDF; nadaj plikowi rozszerzenie .pdf.");
  EXPECT_FALSE(QFile::exists(report_answer));
}

// A task text of many lines, an author and a file name with no blank to
// break at: every word stays inside its page, the text goes on over the
// next pages to its last word, and each page says which of how many it is.
TEST(ReportPages, LongTextsWrapInsideThePageAndGoOnOverTheNext) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  QTemporaryDir dir;
  LabReport::Facts facts;
  Task task;
  task.title = "Zadanie o bardzo długim tytule, który nie mieści się w jednym wierszu strony A4 nawet drobnym pismem";
  for (int i = 1; i <= 150; ++i) task.text += QString("Zdanie %1 treści zadania, ").arg(i);
  task.text += "koniec.";
  task.criteria = {{regsim::GradedFigure::Overshoot, {}, 10.0, {}, 2}};
  facts.exercise.task = task;
  const QString author = "Ż" + QString(180, QChar('a')) + "ń";
  facts.exercise.solution = Solution{author, "2027-01-08T10:15:00Z", "regsim"};
  facts.source = "/" + QString(40, QChar('x')).repeated(6) + "/rozwiązanie.json";
  facts.sha256 = QString(64, QChar('f'));
  regsim::Run run(facts.exercise.run);
  ASSERT_FALSE(regsim::run_from_rest(run, regsim::RunLength{std::nullopt, 5.0}));
  facts.graded = regsim::grade_run(facts.exercise.run, 5.0, task.criteria);
  RunFigure figure(run, facts.exercise);
  const QString path = dir.filePath("raport.pdf");
  ASSERT_EQ(ReportWriter::write(path, LabReport::of(facts), &figure.plot()), QString());

  const std::vector<PdfWord> words = pdf_words(path);
  ASSERT_FALSE(words.empty());
  int pages = 0;
  for (const PdfWord& w : words) {
    pages = std::max(pages, w.page);
    EXPECT_TRUE(w.x_min >= 0 && w.y_min >= 0 && w.x_max <= w.page_width && w.y_max <= w.page_height)
        << w.text.toStdString() << " on page " << w.page << " at " << w.x_min << "…" << w.x_max;
  }
  EXPECT_GE(pages, 2);
  const QString text = pdf_text(path);
  EXPECT_TRUE(text.simplified().contains("Zdanie 150 treści zadania, koniec.")) << "the text goes on to its end";
  for (int page = 1; page <= pages; ++page) {
    EXPECT_TRUE(text.contains(QString("strona %1 z %2").arg(page).arg(pages))) << page;
  }
  // Broken where it had to be, every letter still there.
  EXPECT_TRUE(QString(text).remove(QRegularExpression("\\s")).contains(author));
}

}  // namespace
