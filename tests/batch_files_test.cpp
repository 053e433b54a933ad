// What the program started from a terminal does with files that are not what
// they seem: targets that are no regular files, folders it may not write,
// exercises that are named pipes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "files/exercise.h"
#include "files/exercise_file.h"

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

mode_t type_of(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// Opens a named pipe for writing whenever someone reads it, and closes it at
// once: a reader stuck opening the pipe gets an empty file instead of holding
// the test for good.
class PipeWriter {
 public:
  explicit PipeWriter(const QString& path)
      : thread_([name = QFile::encodeName(path)](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}

 private:
  std::jthread thread_;
};

class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Exercise e;
    e.run.closed_loop = true;
    ASSERT_EQ(save_exercise_file(path("ćwiczenie.json"), e), QString());
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // The program as a user starts it; `as_user` runs it under another user
  // id, where the test itself runs as root.
  int run(const QStringList& arguments, std::function<void()> as_user = {}) {
    QProcess program;
    if (as_user) program.setChildProcessModifier(as_user);
    program.start(REGSIM_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    err = program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QStringList batch(const QString& option, const QString& target) const {
    QStringList arguments{"--batch", path("ćwiczenie.json"), "--steps", "20", option, target};
    if (option == "--table") arguments << "--sweep" << "controller.kp=1:2:2";
    return arguments;
  }

  QTemporaryDir dir;
  std::string err;
};

struct SpecialTarget {
  const char* name;
  const char* option;  // --output or --table
  mode_t type;         // what stands at the target
  const char* kind;    // how the message names it
};

void PrintTo(const SpecialTarget& c, std::ostream* os) { *os << c.name; }

class NotARegularTarget : public ProgramFiles, public ::testing::WithParamInterface<SpecialTarget> {};

// The save renamed its temporary file over whatever stood there: a named
// pipe or a device became an ordinary file and the run reported success
// (as root, --output /dev/null would have replaced the machine's own).
TEST_P(NotARegularTarget, IsRefusedAndLeftAsItWas) {
  const SpecialTarget& c = GetParam();
  const QString target = path("cel");
  const QByteArray name = QFile::encodeName(target);
  if (c.type == S_IFIFO) {
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
  }
  if (c.type == S_IFDIR) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("cel"));
  }
  if (c.type == S_IFCHR && ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "making a device needs root";
  }
  PipeWriter rescue(target);
  EXPECT_EQ(run(batch(c.option, target)), 1);
  EXPECT_EQ(err, QString("Nie udało się zapisać pliku %1: to nie jest zwykły plik, lecz %2, więc nic w nim nie "
                         "zmieniono.\n")
                     .arg(target, c.kind)
                     .toStdString());
  EXPECT_EQ(type_of(target), c.type);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ćwiczenie.json"})
      << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NotARegularTarget,
    ::testing::Values(SpecialTarget{"pipe_as_run_file", "--output", S_IFIFO, "potok nazwany"},
                      SpecialTarget{"pipe_as_table", "--table", S_IFIFO, "potok nazwany"},
                      SpecialTarget{"device_as_run_file", "--output", S_IFCHR, "urządzenie"},
                      SpecialTarget{"device_as_table", "--table", S_IFCHR, "urządzenie"},
                      SpecialTarget{"folder_as_run_file", "--output", S_IFDIR, "folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to a regular file is saved through to that file, the link kept.
TEST_F(ProgramFiles, LinkToARegularFileIsSavedThrough) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("gdzie"));
  ASSERT_TRUE(write_file(path("gdzie/przebieg.csv"), "stary\r\n"));
  ASSERT_EQ(::symlink(QFile::encodeName(path("gdzie/przebieg.csv")).constData(),
                      QFile::encodeName(path("link.csv")).constData()),
            0);
  EXPECT_EQ(run(batch("--output", path("link.csv"))), 0) << err;
  EXPECT_EQ(type_of(path("link.csv")), S_IFLNK);
  EXPECT_TRUE(contents(path("gdzie/przebieg.csv")).startsWith("t;y;u;e;sp\r\n"));
}

// A folder the user may not write, holding a file the user may: the save
// used to write the file in place, so a full disk or a stopped program left
// it cut off. Run as another user where the test runs as root, who writes
// into any folder.
TEST_F(ProgramFiles, ExistingFileInAFolderThatTakesNoTemporaryFileIsRefusedAndKept) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("tylko_odczyt"));
  const QString folder = path("tylko_odczyt");
  const QString target = folder + "/przebieg.csv";
  ASSERT_TRUE(write_file(target, "stary\r\n"));
  std::function<void()> as_user;
  if (geteuid() == 0) {
    // Everyone may read the exercise and the program and write the file,
    // nobody but root may write the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(path("ćwiczenie.json"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    as_user = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      // A checkout inside a folder only root may enter (mktemp -d makes
      // one) leaves the other user no program to start.
      if (::access(REGSIM_PROGRAM, X_OK) != 0) ::_exit(99);
    };
    ::chmod(QFile::encodeName(target).constData(), 0666);
  } else {
    ::chmod(QFile::encodeName(target).constData(), 0644);
  }
  ::chmod(QFile::encodeName(folder).constData(), 0555);
  for (const QString& option : {QString("--output"), QString("--table")}) {
    const int code = run(batch(option, target), as_user);
    if (code == 99) GTEST_SKIP() << "no other user to run the program as";
    EXPECT_EQ(code, 1) << option.toStdString() << ": " << err;
    EXPECT_EQ(err, QString("Nie udało się zapisać pliku %1: brak prawa zapisu w folderze %2; plik nie został "
                           "zmieniony.\n")
                       .arg(target, folder)
                       .toStdString());
    EXPECT_EQ(contents(target), "stary\r\n");
  }
  ::chmod(QFile::encodeName(folder).constData(), 0755);
}

// A named pipe given as the exercise held the program until a writer came.
TEST_F(ProgramFiles, PipeAsExerciseIsRefusedBeforeItIsOpened) {
  const QString fifo = path("fifo.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  PipeWriter rescue(fifo);
  EXPECT_EQ(run({"--batch", fifo, "--steps", "5"}), 2);
  EXPECT_EQ(err, QString("Nie wczytano ćwiczenia %1: %1: to nie jest zwykły plik, lecz potok nazwany.\n")
                     .arg(fifo)
                     .toStdString());
}

}  // namespace
