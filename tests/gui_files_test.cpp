// Saving and loading run files from the window, dialogs answered by the test.
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <latch>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "files/file_saving.h"
#include "gui_fixture.h"
#include "window/load_progress.h"
#include "io/run_file.h"
#include "files/run_file_loader.h"
#include "files/run_file_saving.h"
#include "window/window_file_opening.h"

namespace {

class FilesTest : public GuiTest {
 protected:
  void short_run() {
    click(check(gui, "Włącz regulator"));
    choose(list(gui, "Typ SP:"), "Sinusoidalna");
    slow_ticks();
    click(button(gui, "Start"));
    for (int i = 0; i < 20; ++i) gui->driver()._step();
    click(button(gui, "Pauza"));
  }

  // Clicks "Wczytaj CSV" and lets the window run until the file read in the
  // background has been taken in.
  void load() {
    click(button(gui, "Wczytaj CSV"));
    ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  }

  // Starts reading `path` as the run's file ("Wczytaj CSV") or as the
  // reference ("Wczytaj odniesienie").
  void begin_read(const QString& path, bool as_reference) {
    if (as_reference) {
      reference_answer = path;
      action(gui, "Wczytaj odniesienie")->trigger();
    } else {
      open_answer = path;
      click(button(gui, "Wczytaj CSV"));
    }
  }

  // The run's series and the reference as they stand, as file text.
  std::pair<std::string, std::string> kept_data() const {
    const regsim::RunSeries* ref = reference_of(gui);
    return {regsim::write_run_file(series_of(gui)), ref ? regsim::write_run_file(*ref) : std::string()};
  }

  QTemporaryDir dir;
};

TEST_F(FilesTest, SaveWritesExactlyTheCodecText) {
  short_run();
  save_answer = dir.filePath("run.csv");
  click(button(gui, "Zapisz CSV"));
  EXPECT_EQ(save_dialogs, 1);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  const std::string expected = regsim::write_run_file(series_of(gui));
  EXPECT_EQ(read_all(save_answer).toStdString(), expected);
  EXPECT_TRUE(expected.starts_with("t;y;u;e;sp\r\n0;0;0;0;0\r\n1000,0;"));
}

TEST_F(FilesTest, NothingToSaveOrCancelledDialogsChangeNothing) {
  click(button(gui, "Zapisz CSV"));
  EXPECT_EQ(save_dialogs, 0) << "no samples: no dialog";
  EXPECT_EQ(status(), "Brak próbek do zapisania");
  short_run();
  const std::string before = regsim::write_run_file(series_of(gui));
  save_answer.clear();
  open_answer.clear();
  click(button(gui, "Zapisz CSV"));
  click(button(gui, "Wczytaj CSV"));
  EXPECT_EQ(save_dialogs, 1);
  EXPECT_EQ(open_dialogs, 1);
  EXPECT_EQ(regsim::write_run_file(series_of(gui)), before);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(FilesTest, LoadIntoPausedRunKeepsFlagsAndRedraws) {
  short_run();
  open_answer = dir.filePath("in.csv");
  write_all(open_answer, "t;y;u;e;sp\r\n0;0;0;0;0\r\n0,5;1,5;2;3;4\r\n1;2,5;3;4;5\r\n");
  load();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_TRUE(is_running(gui));
  EXPECT_TRUE(is_paused(gui));
  ASSERT_EQ(series_of(gui).size(), 3u);
  EXPECT_EQ(series_of(gui).y_data()[1], 1.5);
  EXPECT_FALSE(series_of(gui).is_whole_zero(0, regsim::Sample::T));
  plot_of(gui)->replot();  // the lines pick their points when drawn
  ASSERT_EQ(plot_of(gui)->graph(PlotView::Line::Y)->data()->size(), 3);
  EXPECT_EQ((plot_of(gui)->graph(PlotView::Line::Y)->data()->constBegin() + 2)->value, 2.5);
}

TEST_F(FilesTest, RunningRunContinuesAfterLastLoadedSampleTrimmedByWindow) {
  short_run();
  click(button(gui, "Start"));  // resume
  open_answer = dir.filePath("in.csv");
  write_all(open_answer, "t;y;u;e;sp\n0;0;0;0;0\n10;1;1;1;1\n25;2;2;2;2\n");
  load();
  ASSERT_TRUE(is_running(gui));
  ASSERT_FALSE(is_paused(gui));
  type_into(field(gui, "dt [s]:"), "1");
  type_into(field(gui, "Okno [s]:"), "20");
  gui->driver()._step();
  ASSERT_EQ(series_of(gui).size(), 3u) << "the window drops 0 once t reaches 26";
  EXPECT_EQ(series_of(gui).t_data()[0], 10.0);
  EXPECT_EQ(series_of(gui).t_data()[2], 26.0);
}

TEST_F(FilesTest, BadFileIsRefusedWithLineAndOldSeriesKept) {
  short_run();
  const std::string before = regsim::write_run_file(series_of(gui));
  open_answer = dir.filePath("bad.csv");
  write_all(open_answer, "t;y;u;e;sp\n1;2;3;4;5\n1;2;x;4;5\n");
  load();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("Wiersz 3")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("nie jest liczbą"));
  EXPECT_EQ(regsim::write_run_file(series_of(gui)), before);

  write_all(open_answer, "");
  load();
  EXPECT_EQ(regsim::write_run_file(series_of(gui)), before) << "an empty file loads nothing";
}

TEST_F(FilesTest, SaveIntoMissingFolderReportsAndWritesNothing) {
  short_run();
  save_answer = dir.filePath("missing/run.csv");
  click(button(gui, "Zapisz CSV"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Błąd zapisu: Nie udało się zapisać pliku")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].endsWith("folder " + dir.filePath("missing") + " nie istnieje")) << errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(save_answer));
  EXPECT_FALSE(root->statusBar()->currentMessage().startsWith("Zapisano"));
}

// A write that fails half way (here: the file size limit, as a full disk
// would) must leave the file that was there untouched.
TEST_F(FilesTest, FailedSaveOverExistingFileLeavesItIntact) {
  short_run();
  click(button(gui, "Start"));  // resume
  for (int i = 0; i < 200; ++i) gui->driver()._step();
  ASSERT_GT(regsim::write_run_file(series_of(gui)).size(), 4096u);
  save_answer = dir.filePath("run.csv");
  write_all(save_answer, "old contents\r\n");

  with_small_file_limit([this] { click(button(gui, "Zapisz CSV")); });

  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("największy dozwolony rozmiar")) << errors[0].toStdString();
  EXPECT_EQ(read_all(save_answer), "old contents\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.csv"}) << "no temporary file left behind";
}

// A folder the user may not write to, holding a file the user may write.
// Root writes anywhere, so these cases only mean something for a user.
class ReadOnlyFolder : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder: permissions cannot be tried";
    write_all(dir.filePath("run.csv"), "old\r\n");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
  }
  void TearDown() override {
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FilesTest::TearDown();
  }
};

// The save used to write such a file in place, so that a full disk or a
// stopped program left it cut off: it is refused instead, and kept.
TEST_F(ReadOnlyFolder, WritableFileIsRefusedAndKept) {
  short_run();
  save_answer = dir.filePath("run.csv");
  click(button(gui, "Zapisz CSV"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].endsWith(QString("brak prawa zapisu w folderze %1; plik nie został zmieniony").arg(dir.path())))
      << errors[0].toStdString();
  EXPECT_EQ(read_all(save_answer), "old\r\n");
}

TEST_F(ReadOnlyFolder, NewFileIsRefusedNamingThePermission) {
  short_run();
  save_answer = dir.filePath("new.csv");
  click(button(gui, "Zapisz CSV"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("brak uprawnień do zapisu w folderze")) << errors[0].toStdString();
}

// Every reason, also those no test here can bring about, by the error
// number the failing call leaves.
TEST(SaveFailureReason, NamesWhatWentWrongInPolish) {
  QTemporaryDir dir;
  const QString path = dir.filePath("run.csv");
  const std::pair<int, const char*> cases[] = {{ENOSPC, "brak miejsca na dysku"},
                                               {EDQUOT, "brak miejsca na dysku"},
                                               {EACCES, "brak uprawnień do zapisu w folderze"},
                                               {EROFS, "dysk jest tylko do odczytu"},
                                               {EFBIG, "największy dozwolony rozmiar"}};
  for (const auto& [error_number, reason] : cases) {
    EXPECT_TRUE(save_failure_reason(path, error_number, "Unknown error").contains(reason)) << reason;
  }
  EXPECT_EQ(save_failure_reason(dir.filePath("missing/run.csv"), ENOENT, "Unknown error"),
            "folder " + dir.filePath("missing") + " nie istnieje");
}

// ---- Saves and exports that fail --------------------------------------------

// A run of `samples` samples, paused.
void run_of(ControlSystemGUI& gui, std::size_t samples) {
  GuiTest::click(check(&gui, "Włącz regulator"));
  GuiTest::choose(list(&gui, "Typ SP:"), "Sinusoidalna");
  GuiTest::type_into(field(&gui, "dt [s]:"), "0.05");
  GuiTest::type_into(field(&gui, "Okno [s]:"), "1e9");
  GuiTest::click(button(&gui, "Start"));
  tick_timer_of(&gui).stop();
  while (series_of(&gui).size() < samples) gui.driver()._step();
  GuiTest::click(button(&gui, "Pauza"));
}

// Writes `path` from the window: "Zapisz CSV" for a .csv, an export of the
// plot for the other types.
void write_from_window(GuiTest& t, const QString& path) {
  if (path.endsWith(".csv")) {
    t.save_answer = path;
    GuiTest::click(button(t.gui, "Zapisz CSV"));
  } else {
    t.export_answer = path;
    GuiTest::click(button(t.gui, "Eksportuj wykres"));
  }
}

// What a failed write must leave: one message naming `reason`, no success
// on the status line, the file there before byte for byte (or none), and no
// temporary file.
void expect_refused_and_kept(GuiTest& t, const QString& path, const QByteArray* before, const QString& reason,
                             const QStringList& files) {
  ASSERT_EQ(t.errors.size(), 1) << t.errors.join("\n").toStdString();
  EXPECT_TRUE(t.errors[0].contains(reason)) << t.errors[0].toStdString();
  EXPECT_FALSE(t.status().startsWith("Zapisano")) << t.status().toStdString();
  if (before) {
    EXPECT_EQ(read_all(path), *before) << "the earlier file is kept byte for byte";
  } else {
    EXPECT_FALSE(QFile::exists(path));
  }
  EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files, QDir::Name), files);
}

const QByteArray kEarlierFile = QByteArray("t;y;u;e;sp\r\n") + QByteArray(1406, '7');

struct FullDiskCase {
  const char* name;
  const char* file;  // its suffix chooses between saving and exporting
  std::size_t samples;
  qint64 free_bytes;  // left on the disk before the write
  bool existing;      // the file is there already
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

// A disk that really fills: a tmpfs of 64 KiB mounted for the test. Outputs
// smaller than Qt's write buffer used to be cut or emptied and reported saved.
class FullDisk : public FilesTest, public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      GTEST_SKIP() << "no tmpfs may be mounted here (" << std::strerror(errno)
                   << "): the full disk is tried where the test may mount one";
    }
    mounted_ = true;
  }
  void TearDown() override {
    FilesTest::TearDown();
    if (mounted_) ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
  }

  // Fills the disk with a file of its own until at most `bytes` are free.
  void leave_free(qint64 bytes) {
    QFile filler(dir.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'x');
    while (free_bytes() > bytes && filler.write(page) == page.size()) {
    }
    ASSERT_LE(free_bytes(), bytes);
  }
  qint64 free_bytes() const {
    struct statvfs disk {};
    statvfs(QFile::encodeName(dir.path()).constData(), &disk);
    return static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
  }

  bool mounted_ = false;
};

TEST_P(FullDisk, KeepsTheFileAndSaysTheDiskIsFull) {
  const FullDiskCase& c = GetParam();
  run_of(*gui, c.samples);
  const QString path = dir.filePath(c.file);
  QStringList files{"filler"};
  if (c.existing) {
    write_all(path, kEarlierFile);
    files.prepend(c.file);
    files.sort();
  }
  leave_free(c.free_bytes);
  write_from_window(*this, path);
  expect_refused_and_kept(*this, path, c.existing ? &kEarlierFile : nullptr, "brak miejsca na dysku", files);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FullDisk,
    ::testing::Values(FullDiskCase{"small_save_over_a_file", "run.csv", 161, 0, true},
                      FullDiskCase{"small_save_to_a_new_file", "run.csv", 161, 4096, false},
                      FullDiskCase{"large_save_over_a_file", "run.csv", 2000, 4096, true},
                      FullDiskCase{"svg_over_a_file", "wykres.svg", 161, 0, true},
                      FullDiskCase{"png_over_a_file", "wykres.png", 161, 4096, true},
                      FullDiskCase{"pdf_to_a_new_file", "wykres.pdf", 161, 4096, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailedWriteCase {
  const char* name;
  const char* file;
  bool size_limit;  // written under a file size limit of 1 KiB
  const char* reason;
};

void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public FilesTest, public ::testing::WithParamInterface<FailedWriteCase> {};

// The same faults without mounting anything: a write that fails at the file
// size limit, below Qt's write buffer, and a folder that is not there. The
// exports used to report Qt's English text, or success.
TEST_P(FailedWrite, KeepsTheFileAndSaysWhyInPolish) {
  const FailedWriteCase& c = GetParam();
  short_run();
  const QString path = dir.filePath(c.file);
  const bool existing = QFileInfo(path).absoluteDir().exists();
  if (existing) write_all(path, kEarlierFile);
  if (c.size_limit) {
    with_small_file_limit([&] { write_from_window(*this, path); });
  } else {
    write_from_window(*this, path);
  }
  expect_refused_and_kept(*this, path, existing ? &kEarlierFile : nullptr, c.reason,
                          existing ? QStringList{QFileInfo(path).fileName()} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FailedWrite,
    ::testing::Values(
        FailedWriteCase{"small_save", "run.csv", true, "plik przekroczyłby największy dozwolony rozmiar"},
        FailedWriteCase{"svg", "wykres.svg", true, "plik przekroczyłby największy dozwolony rozmiar"},
        FailedWriteCase{"png", "wykres.png", true, "plik przekroczyłby największy dozwolony rozmiar"},
        FailedWriteCase{"pdf", "wykres.pdf", true, "plik przekroczyłby największy dozwolony rozmiar"},
        FailedWriteCase{"pdf_into_missing_folder", "brak/wykres.pdf", false, "/brak nie istnieje"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, DialogsOpenInTheFolderOfTheLastFile) {
  short_run();
  save_answer.clear();
  click(button(gui, "Zapisz CSV"));
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(dialog_folder, QFileInfo(documents).isDir() ? documents : QDir::homePath())
      << "not the working folder, which may belong to someone else";

  QTemporaryDir other;
  save_answer = other.filePath("run.csv");
  click(button(gui, "Zapisz CSV"));
  open_answer.clear();
  click(button(gui, "Wczytaj CSV"));
  EXPECT_EQ(dialog_folder, other.path());

  open_answer = dir.filePath("in.csv");
  write_all(open_answer, "t;y;u;e;sp\r\n1;2;3;4;5\r\n");
  load();
  click(button(gui, "Zapisz CSV"));
  EXPECT_EQ(dialog_folder, dir.path());
}

// Files big enough to be read in pieces, with the progress shown.
class BackgroundLoad : public FilesTest {
 protected:
  static constexpr int kRows = 80'000;

  void SetUp() override {
    FilesTest::SetUp();
    for (int i = 0; i < kRows; ++i) {
      const double t = i * 0.05;
      file_.series.push({t, std::sin(t) / 3, std::cos(t) / 7, 1.0 / (t + 1), t / 9, 0});
    }
    open_answer = dir.filePath("big.csv");
  }
  void TearDown() override {
    gate_.count_down(2);  // never leave a held read behind
    FilesTest::TearDown();
  }

  void write_file(const std::string& tail = {}) {
    const std::string text = regsim::write_run_file(file_.series) + tail;
    ASSERT_GT(text.size(), static_cast<std::size_t>(LoadProgress::kShownFrom));
    write_all(open_answer, QByteArray::fromStdString(text));
  }

  // The read waits for `release()`, so the test can act while it runs.
  void hold_reads() {
    loader_of(gui)->start_thread = [this](std::function<void()> job) {
      return std::thread([this, job] {
        gate_.wait();
        job();
      });
    };
  }
  void release() { gate_.count_down(); }

  struct {
    regsim::RunSeries series;
  } file_;
  std::latch gate_{1};
};

TEST_F(BackgroundLoad, ReplacesTheSeriesOfARunningRunWhenDone) {
  write_file();
  hold_reads();
  type_into(field(gui, "dt [s]:"), "0.01");
  type_into(field(gui, "Okno [s]:"), "1e9");
  click(button(gui, "Start"));
  click(button(gui, "Wczytaj CSV"));
  EXPECT_TRUE(load_progress_of(gui)->isVisible());
  EXPECT_FALSE(button(gui, "Wczytaj CSV")->isEnabled()) << "one read at a time";
  const std::size_t before = series_of(gui).size();
  EXPECT_TRUE(wait_until([&] { return series_of(gui).size() > before + 2; })) << "the run ticks while the file is read";
  EXPECT_EQ(series_of(gui).t_data()[0], 0.0);
  release();
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_FALSE(load_progress_of(gui)->isVisible());
  EXPECT_TRUE(button(gui, "Wczytaj CSV")->isEnabled());
  ASSERT_GE(series_of(gui).size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(series_of(gui).t_data()[kRows - 1], file_.series.t_data()[kRows - 1]);
  EXPECT_EQ(series_of(gui).y_data()[kRows / 2], file_.series.y_data()[kRows / 2]);
  EXPECT_TRUE(is_running(gui)) << "the run goes on after the last loaded sample";
}

TEST_F(BackgroundLoad, CancelLeavesTheSeriesUntouched) {
  write_file();
  hold_reads();
  short_run();
  const std::string before = regsim::write_run_file(series_of(gui));
  click(button(gui, "Wczytaj CSV"));
  ASSERT_TRUE(load_progress_of(gui)->isVisible());
  EXPECT_EQ(load_progress_of(gui)->cancel_button->text(), "Anuluj");
  click(load_progress_of(gui)->cancel_button);
  release();
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(regsim::write_run_file(series_of(gui)), before);
  EXPECT_TRUE(status().startsWith("Anulowano wczytywanie pliku")) << status().toStdString();
}

TEST_F(BackgroundLoad, RefusalNamesTheLineDeepInTheFile) {
  write_file("1;2;3;4;5\r\n1;2;3;x;5\r\n");
  short_run();
  const std::string before = regsim::write_run_file(series_of(gui));
  load();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QString("Wiersz %1: pole 4").arg(kRows + 3))) << errors[0].toStdString();
  EXPECT_EQ(regsim::write_run_file(series_of(gui)), before);
}

// Out of memory used to escape the slot and end the program.
TEST_F(BackgroundLoad, OutOfMemoryIsReportedAndTheSeriesKept) {
  write_file();
  short_run();
  const std::string before = regsim::write_run_file(series_of(gui));
  loader_of(gui)->read = [](const regsim::RunFileSource&, const regsim::RunFileReadOptions&) -> regsim::RunFileRead {
    throw std::bad_alloc();
  };
  load();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("Za mało pamięci, aby wczytać plik " + open_answer)) << errors[0].toStdString();
  EXPECT_EQ(regsim::write_run_file(series_of(gui)), before);
}

TEST_F(BackgroundLoad, WithoutThreadsTheFileIsStillRead) {
  write_file();
  loader_of(gui)->start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  load();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(series_of(gui).size(), static_cast<std::size_t>(kRows));
}

// Both readers of run files: "Wczytaj CSV" (false) and "Wczytaj odniesienie" (true).
class BackgroundRead : public BackgroundLoad, public ::testing::WithParamInterface<bool> {};

// "Wczytaj odniesienie" used to read on the window's thread, which stood
// still meanwhile, with neither progress nor cancel.
TEST_P(BackgroundRead, ShowsProgressAndCancelsKeepingWhatWasThere) {
  write_file();
  hold_reads();
  short_run();
  action(gui, "Zachowaj jako odniesienie")->trigger();
  const auto before = kept_data();
  begin_read(open_answer, GetParam());
  EXPECT_TRUE(load_progress_of(gui)->isVisible());
  EXPECT_FALSE(button(gui, "Wczytaj CSV")->isEnabled()) << "one read at a time";
  EXPECT_FALSE(action(gui, "Wczytaj odniesienie")->isEnabled()) << "one read at a time";
  click(load_progress_of(gui)->cancel_button);
  release();
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_TRUE(status().startsWith("Anulowano wczytywanie")) << status().toStdString();
  EXPECT_EQ(kept_data(), before);
  EXPECT_FALSE(load_progress_of(gui)->isVisible());
  EXPECT_TRUE(button(gui, "Wczytaj CSV")->isEnabled());
  EXPECT_TRUE(action(gui, "Wczytaj odniesienie")->isEnabled());
}

// The bar and "Anuluj" used to stay beside the error dialog until it closed.
TEST_P(BackgroundRead, ProgressIsGoneWhenTheFailureIsTold) {
  write_file("1;2;3;4;5\r\n1;2;x;4;5\r\n");
  bool shown_at_error = true;
  on_error = [&] { shown_at_error = load_progress_of(gui)->isVisible(); };
  begin_read(open_answer, GetParam());
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QString("Wiersz %1").arg(kRows + 3))) << errors[0].toStdString();
  EXPECT_FALSE(shown_at_error);
}

INSTANTIATE_TEST_SUITE_P(Readers, BackgroundRead, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "reference" : "run"; });

TEST_F(BackgroundLoad, ReferenceIsReadWhileTheRunGoesOn) {
  write_file();
  hold_reads();
  type_into(field(gui, "dt [s]:"), "0.01");
  type_into(field(gui, "Okno [s]:"), "1e9");
  click(button(gui, "Start"));
  begin_read(open_answer, true);
  const std::size_t before = series_of(gui).size();
  EXPECT_TRUE(wait_until([&] { return series_of(gui).size() > before + 2; })) << "the run ticks while the file is read";
  EXPECT_EQ(reference_of(gui), nullptr);
  release();
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  ASSERT_NE(reference_of(gui), nullptr);
  EXPECT_EQ(regsim::write_run_file(*reference_of(gui)), regsim::write_run_file(file_.series));
  EXPECT_LT(series_of(gui).size(), static_cast<std::size_t>(kRows)) << "the run's series is not the file's";
  EXPECT_TRUE(status().startsWith("Wczytano odniesienie")) << status().toStdString();
}

// Opens a named pipe for writing whenever someone reads it, and closes it at
// once: a reader stuck opening the pipe gets an empty file instead of holding
// the test for good.
class PipeWriter {
 public:
  explicit PipeWriter(const QString& path)
      : thread_([this, name = QFile::encodeName(path)](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}

 private:
  std::jthread thread_;
};

struct SpecialFile {
  const char* name;
  bool as_reference;
  bool pipe;  // a named pipe, else a folder
  const char* kind;
};

void PrintTo(const SpecialFile& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public FilesTest, public ::testing::WithParamInterface<SpecialFile> {};

// A named pipe used to hold the window ("Wczytaj odniesienie") or the read
// and the program's end ("Wczytaj CSV") until a writer came.
TEST_P(NotARegularFile, IsRefusedBeforeItIsOpened) {
  const SpecialFile& c = GetParam();
  short_run();
  action(gui, "Zachowaj jako odniesienie")->trigger();
  const auto before = kept_data();
  const QString path = dir.filePath("dane.csv");
  if (c.pipe) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else {
    ASSERT_TRUE(QDir(dir.path()).mkdir("dane.csv"));
  }
  PipeWriter rescue(path);
  begin_read(path, c.as_reference);
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }, 3000)) << "the read never ends";
  ASSERT_EQ(errors.size(), 1) << status().toStdString();
  EXPECT_TRUE(errors[0].contains(QString("Nie wczytano %1: to nie jest zwykły plik, lecz %2.").arg(path, c.kind)))
      << errors[0].toStdString();
  EXPECT_EQ(kept_data(), before);
}

INSTANTIATE_TEST_SUITE_P(Readers, NotARegularFile,
                         ::testing::Values(SpecialFile{"pipe_as_run", false, true, "potok nazwany"},
                                           SpecialFile{"pipe_as_reference", true, true, "potok nazwany"},
                                           SpecialFile{"folder_as_run", false, false, "folder"},
                                           SpecialFile{"folder_as_reference", true, false, "folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference and the export dialogs used to open in the working folder.
TEST_F(FilesTest, EveryFileDialogOpensInTheFolderOfTheLastFile) {
  short_run();
  QTemporaryDir saved, exported, referenced;
  save_answer = saved.filePath("run.csv");
  click(button(gui, "Zapisz CSV"));
  reference_answer.clear();
  action(gui, "Wczytaj odniesienie")->trigger();
  EXPECT_EQ(dialog_folder, saved.path()) << "reference";
  export_answer = exported.filePath("wykres.png");
  click(button(gui, "Eksportuj wykres"));
  EXPECT_EQ(dialog_folder, saved.path()) << "export";
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

  save_answer.clear();
  click(button(gui, "Zapisz CSV"));
  EXPECT_EQ(dialog_folder, exported.path()) << "after an export";

  write_all(referenced.filePath("ref.csv"), "t;y;u;e;sp\r\n1;2;3;4;5\r\n");
  begin_read(referenced.filePath("ref.csv"), true);
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  open_answer.clear();
  click(button(gui, "Wczytaj CSV"));
  EXPECT_EQ(dialog_folder, referenced.path()) << "after a reference";
}

// Every file the window writes went through a save that renamed its
// temporary file over whatever stood at the name: a named pipe became an
// ordinary file, and the window said it was saved.
TEST_F(FilesTest, NamedPipeIsNeverSavedOver) {
  short_run();
  // The suffix chooses what writes it.
  for (const char* name : {"potok.csv", "potok.png", "potok.json"}) {
    const QString target = dir.filePath(name);
    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    errors.clear();
    if (target.endsWith(".json")) {
      save_answer = target;
      action(gui, "Zapisz ćwiczenie…")->trigger();
    } else {
      write_from_window(*this, target);
    }
    const std::string what = name;
    ASSERT_EQ(errors.size(), 1) << what;
    EXPECT_TRUE(errors[0].contains("to nie jest zwykły plik, lecz potok nazwany")) << errors[0].toStdString();
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << what << ": the pipe is still a pipe";
  }
}

// A named pipe opened as an exercise ("Wczytaj ćwiczenie…") or named on the
// command line used to hold the window, black at start-up, until a writer
// came.
TEST_F(FilesTest, NamedPipeOpenedAsAFileIsRefusedWithoutWaiting) {
  const QString pipe = dir.filePath("ćwiczenie.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  PipeWriter rescue(pipe);
  type_into(field(gui, "Kp:"), "1.25");
  open_answer = pipe;
  action(gui, "Wczytaj ćwiczenie…")->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QString("Błąd odczytu: Nie wczytano ćwiczenia %1:\n%1: to nie jest zwykły plik, lecz potok "
                               "nazwany.\nUstawienia pozostały bez zmian.")
                           .arg(pipe));
  EXPECT_EQ(field(gui, "Kp:")->text(), "1.25");
  errors.clear();
  open_file_in_window(*gui, pipe);
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }, 3000));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QString("Nie wczytano %1: to nie jest zwykły plik, lecz potok nazwany.").arg(pipe)))
      << errors[0].toStdString();
}

}  // namespace
