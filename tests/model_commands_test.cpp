// The command line's model work: a model fitted to a step in a run file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <regex>
#include <sstream>

#include "command_line.h"
#include "exercise.h"
#include "exercise_file.h"
#include "run_command_line.h"

namespace {

class ModelCommands : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }

  QString exercise_file(const Exercise& e, const QString& name = "ćwiczenie.json") const {
    EXPECT_EQ(save_exercise_file(path(name), e), QString());
    return path(name);
  }

  int regsim(const QStringList& arguments) {
    std::ostringstream o, e;
    const int code = run_command_line(CommandLine::parse(QStringList{"regsim"} + arguments), o, e);
    out = o.str();
    err = e.str();
    return code;
  }

  QTemporaryDir dir;
  std::string out;
  std::string err;
};

// b·y' + c·y = k·u behind L of dead time, stepped in open loop from rest.
Exercise first_order_step(double K, double T, double L, double dt) {
  Exercise e;
  e.preset.reset();
  e.run.plant[0] = 0.0;
  e.run.plant[1] = T;
  e.run.plant[2] = 1.0;
  e.run.plant[3] = K;
  e.run.delay = L;
  e.run.dt = dt;
  e.run.sp_base = 1.0;
  e.run.window = 1e6;
  return e;
}

double number(const std::smatch& m, int i) { return std::stod(m[i].str()); }

TEST_F(ModelCommands, IdentifyPrintsTheModelOfAFirstOrderStep) {
  struct Case {
    double K;
    double T;
    double L;
    double dt;
  };
  for (const Case& c : {Case{0.9, 1.5, 0.3, 0.05}, Case{2.5, 0.2, 0.0, 0.01}, Case{0.6, 12.0, 4.0, 0.1}}) {
    const QString exercise = exercise_file(first_order_step(c.K, c.T, c.L, c.dt));
    const QString run = path("skok.csv");
    ASSERT_EQ(regsim({"--batch", exercise, "--duration", QString::number(c.L + 8 * c.T), "--output", run}), 0) << err;
    ASSERT_EQ(regsim({"--identify", run}), 0) << err;
    const std::regex form("Model: K = (\\S+), T = (\\S+) s, L = (\\S+) s\nBłąd dopasowania \\(RMS\\): (\\S+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, form)) << out;
    EXPECT_NEAR(number(m, 1), c.K, 0.01 * c.K) << out;
    EXPECT_NEAR(number(m, 2), c.T, 0.01 * c.T) << out;
    EXPECT_NEAR(number(m, 3), c.L, c.dt) << out;
    EXPECT_LT(number(m, 4), 1e-3 * c.K) << out;
    EXPECT_TRUE(err.empty()) << err;
  }
}

TEST_F(ModelCommands, IdentifyRefusesWithTheReason) {
  Exercise closed = first_order_step(1.0, 1.0, 0.0, 0.05);
  closed.run.closed_loop = true;
  ASSERT_EQ(regsim({"--batch", exercise_file(closed), "--duration", "10", "--output", path("zamknięta.csv")}), 0);
  EXPECT_EQ(regsim({"--identify", path("zamknięta.csv")}), 2);
  EXPECT_EQ(err.rfind("Nie zidentyfikowano modelu: przebieg pochodzi z pętli zamkniętej", 0), 0u) << err;
  EXPECT_TRUE(out.empty());

  EXPECT_EQ(regsim({"--identify", path("brak.csv")}), 2);
  EXPECT_EQ(err.rfind(QString("Nie wczytano pliku %1: ").arg(path("brak.csv")).toStdString(), 0), 0u) << err;
  EXPECT_EQ(regsim({"--identify", dir.path()}), 2);
  EXPECT_EQ(err, QString("Nie wczytano pliku %1: to nie jest zwykły plik.\n").arg(dir.path()).toStdString());
}

TEST(ModelCommandLine, IdentifyTakesOneRunFileAndNothingElse) {
  struct Case {
    QStringList arguments;
    const char* error;
  };
  for (const Case& c : {Case{{"--identify", "a.csv", "--batch", "e.json"}, "--identify nie łączy się z --batch."},
                        Case{{"--identify", "a.csv", "--steps", "5"}, "Opcja --steps działa tylko z --batch."},
                        Case{{"--identify", "a.csv", "b.csv"},
                             "Przy --identify nie podaje się pliku do otwarcia („b.csv”)."},
                        Case{{"--identify", "a.csv", "--identify", "b.csv"}, "Opcja --identify podana więcej niż raz."}}) {
    const CommandLine command = CommandLine::parse(QStringList{"regsim"} + c.arguments);
    EXPECT_EQ(command.action, CommandLine::Action::Refuse);
    EXPECT_EQ(command.error.toStdString(), std::string(c.error) + "\nPomoc: regsim --help");
  }
  const CommandLine command = CommandLine::parse({"regsim", "--identify", "skok.csv"});
  EXPECT_EQ(command.action, CommandLine::Action::Identify);
  EXPECT_EQ(command.identify, "skok.csv");
}

}  // namespace
