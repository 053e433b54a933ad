// Saving and loading run files from the window, dialogs answered by the test.
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "gui_fixture.h"
#include "run_file.h"

namespace {

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class FilesTest : public GuiTest {
 protected:
  void short_run() {
    click(gui->controller_switch);
    choose(gui->sp_type, "Sinusoidalna");
    slow_ticks();
    click(gui->start_button);
    for (int i = 0; i < 20; ++i) gui->_step();
    click(gui->pause_button);
  }

  QTemporaryDir dir;
};

TEST_F(FilesTest, SaveWritesExactlyTheCodecText) {
  short_run();
  save_answer = dir.filePath("run.csv");
  click(gui->save_button);
  EXPECT_EQ(save_dialogs, 1);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  const std::string expected = regsim::write_run_file(gui->series);
  EXPECT_EQ(read_all(save_answer).toStdString(), expected);
  EXPECT_TRUE(expected.starts_with("t;y;u;e;sp\r\n0;0;0;0;0\r\n1000,0;"));
}

TEST_F(FilesTest, NothingToSaveOrCancelledDialogsChangeNothing) {
  click(gui->save_button);
  EXPECT_EQ(save_dialogs, 0) << "no samples: no dialog";
  short_run();
  const std::string before = regsim::write_run_file(gui->series);
  save_answer.clear();
  open_answer.clear();
  click(gui->save_button);
  click(gui->load_button);
  EXPECT_EQ(save_dialogs, 1);
  EXPECT_EQ(open_dialogs, 1);
  EXPECT_EQ(regsim::write_run_file(gui->series), before);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(FilesTest, LoadIntoPausedRunKeepsFlagsAndRedraws) {
  short_run();
  open_answer = dir.filePath("in.csv");
  write_all(open_answer, "t;y;u;e;sp\r\n0;0;0;0;0\r\n0,5;1,5;2;3;4\r\n1;2,5;3;4;5\r\n");
  click(gui->load_button);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_TRUE(gui->running);
  EXPECT_TRUE(gui->paused);
  ASSERT_EQ(gui->series.size(), 3u);
  EXPECT_EQ(gui->series.y_data()[1], 1.5);
  EXPECT_FALSE(gui->series.is_whole_zero(0, regsim::Sample::T));
  gui->plot->replot();  // the lines pick their points when drawn
  ASSERT_EQ(gui->plot->graph(PlotView::Line::Y)->data()->size(), 3);
  EXPECT_EQ((gui->plot->graph(PlotView::Line::Y)->data()->constBegin() + 2)->value, 2.5);
}

TEST_F(FilesTest, RunningRunContinuesAfterLastLoadedSampleTrimmedByWindow) {
  short_run();
  click(gui->start_button);  // resume
  open_answer = dir.filePath("in.csv");
  write_all(open_answer, "t;y;u;e;sp\n0;0;0;0;0\n10;1;1;1;1\n25;2;2;2;2\n");
  click(gui->load_button);
  ASSERT_TRUE(gui->running);
  ASSERT_FALSE(gui->paused);
  type_into(gui->dt, "1");
  type_into(gui->window_length, "20");
  gui->_step();
  ASSERT_EQ(gui->series.size(), 3u) << "the window drops 0 once t reaches 26";
  EXPECT_EQ(gui->series.t_data()[0], 10.0);
  EXPECT_EQ(gui->series.t_data()[2], 26.0);
}

TEST_F(FilesTest, BadFileIsRefusedWithLineAndOldSeriesKept) {
  short_run();
  const std::string before = regsim::write_run_file(gui->series);
  open_answer = dir.filePath("bad.csv");
  write_all(open_answer, "t;y;u;e;sp\n1;2;3;4;5\n1;2;x;4;5\n");
  click(gui->load_button);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("Wiersz 3")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("nie jest liczbą"));
  EXPECT_EQ(regsim::write_run_file(gui->series), before);

  write_all(open_answer, "");
  click(gui->load_button);
  EXPECT_EQ(regsim::write_run_file(gui->series), before) << "an empty file loads nothing";
}

TEST_F(FilesTest, SaveIntoMissingFolderReportsAndWritesNothing) {
  short_run();
  save_answer = dir.filePath("missing/run.csv");
  click(gui->save_button);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Błąd zapisu: Nie udało się zapisać pliku")) << errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(save_answer));
  EXPECT_FALSE(root->statusBar()->currentMessage().startsWith("Zapisano"));
}

// A write that fails half way (here: the file size limit, as a full disk
// would) must leave the file that was there untouched.
TEST_F(FilesTest, FailedSaveOverExistingFileLeavesItIntact) {
  short_run();
  click(gui->start_button);  // resume
  for (int i = 0; i < 200; ++i) gui->_step();
  ASSERT_GT(regsim::write_run_file(gui->series).size(), 4096u);
  save_answer = dir.filePath("run.csv");
  write_all(save_answer, "old contents\r\n");

  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  click(gui->save_button);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(read_all(save_answer), "old contents\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.csv"}) << "no temporary file left behind";
}

}  // namespace
