/*
 * Checks how a regsim argument list becomes an action (open the window, help, version, batch or
 * refusal) and how the text of a sweep becomes its grid of values. Refusals are table-driven: each
 * row pairs a list of arguments with the exact Polish message expected. Accepted lines are parsed
 * once and their fields read back. The last test uses SweepAxis directly, without a command line,
 * and looks at the numbers it generates.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "files/exercise_key.h"

namespace {

// Puts the program name in front, as in argv, so the tests list only what a user would type after
// it. An empty list therefore still reaches parse with one element.
CommandLine parsed(const QStringList& arguments) { return CommandLine::parse(QStringList{"regsim"} + arguments); }

// One command line that must be refused. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct RefusedLine {
  const char* name;
  QStringList arguments;
  // The message without the closing help hint, which the test appends to every row.
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Failures then show the case name instead of a dump of the bytes.
void PrintTo(const RefusedLine& c, std::ostream* os) { *os << c.name; }

class CommandLineRefusal : public ::testing::TestWithParam<RefusedLine> {};

// The whole text is compared, so a change of wording, punctuation or quotation marks in a message
// fails here. Both checks are EXPECT: when the action is wrong, the error text is still shown.
TEST_P(CommandLineRefusal, SaysWhyInPolish) {
  const CommandLine command = parsed(GetParam().arguments);
  EXPECT_EQ(command.action, CommandLine::Action::Refuse);
  EXPECT_EQ(command.error.toStdString(), std::string(GetParam().error) + "\nPomoc: regsim --help");
}

// Names an exercise but gives no run length, which alone is enough for a refusal. Rows about the
// length itself start from it and add their own options.
const QStringList batch{"--batch", "e.json"};
// A batch line with its length already given, so that whatever a row appends is the reason for the
// refusal. Appending a second --steps, for instance, gives the duplicate-option message and not
// the one about a missing length.
const QStringList steps{"--batch", "e.json", "--steps", "10"};

// An option at the very end of the line has no value, while an option followed by "" has an empty
// one, and the two get different messages. Range errors name the offending end of the sweep:
// -0.1:0.1:3 is refused for -0.1, and 0.01:1e7:3 for 10000000.0, although its start is allowed.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefusal,
    ::testing::Values(
        RefusedLine{"unknown_option", {"--bogus"}, "Nieznana opcja: --bogus."},
        RefusedLine{"two_files", {"a.csv", "b.csv"}, "Można otworzyć tylko jeden plik (podano 2)."},
        RefusedLine{"batch_option_alone", {"--steps", "5"}, "Opcja --steps działa tylko z --batch."},
        RefusedLine{"missing_value", {"--batch"}, "Brak wartości po opcji --batch."},
        RefusedLine{"no_length", batch, "Podaj albo --steps N, albo --duration T."},
        RefusedLine{"both_lengths", steps + QStringList{"--duration", "2"}, "Podaj albo --steps N, albo --duration T."},
        RefusedLine{"negative_steps", batch + QStringList{"--steps", "-1"},
                    "--steps: oczekiwano liczby całkowitej ≥ 0 (jest „-1”)."},
        RefusedLine{"steps_twice", steps + QStringList{"--steps", "2"}, "Opcja --steps podana więcej niż raz."},
        RefusedLine{"bad_duration", batch + QStringList{"--duration", "dwa"},
                    "--duration: oczekiwano liczby ≥ 0 (jest „dwa”)."},
        RefusedLine{"file_with_batch", steps + QStringList{"x.csv"},
                    "Przy --batch nie podaje się pliku do otwarcia („x.csv”)."},
        RefusedLine{"set_without_value", steps + QStringList{"--set", "plant.a"},
                    "--set: oczekiwano KLUCZ=WARTOŚĆ (jest „plant.a”)."},
        RefusedLine{"set_unknown_key", steps + QStringList{"--set", "plant.q=1"}, "--set: nieznany klucz „plant.q”."},
        RefusedLine{"sweep_without_table", steps + QStringList{"--sweep", "plant.a=0:1:3"},
                    "Przegląd (--sweep, --log-sweep) wymaga --table WYNIKI.csv."},
        RefusedLine{"table_with_figures", steps + QStringList{"--table", "t.csv", "--figures"},
                    "--table nie łączy się z --output i --figures: wskaźniki przebiegu trafiają do tabeli."},
        RefusedLine{"sweep_with_output",
                    steps + QStringList{"--sweep", "plant.a=0:1:3", "--table", "t.csv", "--output", "o.csv"},
                    "--output i --figures nie łączą się z przeglądem: wyniki każdego przebiegu trafiają do --table."},
        RefusedLine{"sweep_of_one", steps + QStringList{"--sweep", "plant.a=0:1:1", "--table", "t.csv"},
                    "--sweep plant.a: ILE musi być liczbą całkowitą co najmniej 2."},
        RefusedLine{"sweep_of_text", steps + QStringList{"--sweep", "setpoint.type=0:1:3", "--table", "t.csv"},
                    "--sweep: klucz „setpoint.type” nie jest liczbą."},
        RefusedLine{"sweep_form", steps + QStringList{"--sweep", "plant.a=0:1", "--table", "t.csv"},
                    "--sweep: oczekiwano KLUCZ=OD:DO:ILE (jest „plant.a=0:1”)."},
        RefusedLine{"log_sweep_through_zero", steps + QStringList{"--log-sweep", "plant.a=0:1:3", "--table", "t.csv"},
                    "--log-sweep plant.a: OD i DO muszą mieć ten sam znak i być różne od zera."},
        RefusedLine{"key_swept_twice",
                    steps + QStringList{"--sweep", "plant.a=1:2:3", "--log-sweep", "plant.a=1:2:3", "--table", "t.csv"},
                    "Klucz „plant.a” przeglądany więcej niż raz."},
        RefusedLine{"no_threads", steps + QStringList{"--sweep", "plant.a=0:1:3", "--table", "t.csv", "--threads", "0"},
                    "--threads: oczekiwano liczby całkowitej od 1 do 256 (jest „0”)."},
        // Used to run, its rows labelled with verdicts.
        RefusedLine{"sweep_through_a_negative_step",
                    steps + QStringList{"--sweep", "simulation.dt=-0.1:0.1:3", "--table", "t.csv"},
                    "--sweep: Klucz „simulation.dt”: -0.1 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0."},
        RefusedLine{"log_sweep_beyond_the_largest_step",
                    steps + QStringList{"--log-sweep", "simulation.dt=0.01:1e7:3", "--table", "t.csv"},
                    "--log-sweep: Klucz „simulation.dt”: 10000000.0 poza zakresem, oczekiwano liczby > 0.0 i ≤ "
                    "1000000.0."},
        // Used to abort with an English std::system_error.
        RefusedLine{"too_many_threads",
                    steps + QStringList{"--sweep", "plant.a=0:1:3", "--table", "t.csv", "--threads", "100000"},
                    "--threads: oczekiwano liczby całkowitej od 1 do 256 (jest „100000”)."},
        // Used to run the whole length and write nothing.
        RefusedLine{"empty_output", steps + QStringList{"--output", ""}, "--output: pusta nazwa pliku."},
        RefusedLine{"empty_table", steps + QStringList{"--sweep", "plant.a=0:1:3", "--table", ""},
                    "--table: pusta nazwa pliku."},
        // A figure and a report are of one run.
        RefusedLine{"plot_of_a_sweep",
                    steps + QStringList{"--sweep", "plant.a=0:1:3", "--table", "t.csv", "--plot", "w.png"},
                    "--plot i --report rysują jeden przebieg: nie łączą się z --table ani z przeglądem."},
        RefusedLine{"report_beside_a_table", steps + QStringList{"--table", "t.csv", "--report", "r.pdf"},
                    "--plot i --report rysują jeden przebieg: nie łączą się z --table ani z przeglądem."},
        RefusedLine{"plot_of_the_analysis", batch + QStringList{"--analysis", "--plot", "w.png"},
                    "--plot nie łączy się z --analysis ani z --tune."},
        RefusedLine{"empty_plot", steps + QStringList{"--plot", ""}, "--plot: pusta nazwa pliku."},
        RefusedLine{"report_twice", steps + QStringList{"--report", "a.pdf", "--report", "b.pdf"},
                    "Opcja --report podana więcej niż raz."},
        RefusedLine{"plot_alone", {"--plot", "w.png"}, "Opcja --plot działa tylko z --batch."},
        RefusedLine{"reports_of_a_batch", steps + QStringList{"--reports", "raporty"},
                    "Opcja --reports działa tylko z --grade."},
        RefusedLine{"plot_of_grading", {"--grade", "z.json", "klasa", "--output", "o.csv", "--plot", "w.png"},
                    "Opcja --plot nie działa z --grade."},
        RefusedLine{"empty_reports", {"--grade", "z.json", "klasa", "--output", "o.csv", "--reports", ""},
                    "--reports: pusta nazwa folderu."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, OpensTheWindowWithAFileAndLetsQtOptionsThrough) {
  CommandLine command = parsed({});
  EXPECT_EQ(command.action, CommandLine::Action::Window);
  EXPECT_TRUE(command.file.isEmpty());
  // The values of -platform and -style must be skipped together with their options. Counted as
  // files, "offscreen" and "fusion" would make three and the line would be refused.
  command = parsed({"-platform", "offscreen", "ćwiczenie.json", "-style", "fusion"});
  EXPECT_EQ(command.action, CommandLine::Action::Window);
  EXPECT_EQ(command.file, "ćwiczenie.json");
  for (const char* help : {"-h", "--help"}) EXPECT_EQ(parsed({help}).action, CommandLine::Action::Help);
  for (const char* version : {"-v", "--version"}) EXPECT_EQ(parsed({version}).action, CommandLine::Action::Version);
  // Help wins over the rest, so a half-written batch line can ask for it.
  EXPECT_EQ(parsed({"--batch", "e.json", "--help"}).action, CommandLine::Action::Help);
}

TEST(CommandLine, BatchOptionsKeepTheirValuesAndOrder) {
  const CommandLine command =
      parsed({"--batch", "ć.json", "--duration", "2,5", "--set", "plant.a=0,01", "--set", "setpoint.type=Stała",
              "--log-sweep", "controller.ki=0.1:10:3", "--sweep", "controller.kp=1:2:5", "--table", "w.csv",
              "--threads", "3"});
  // The batch fields are worth reading only if the line was accepted, so the test stops here
  // otherwise and prints the refusal.
  ASSERT_EQ(command.action, CommandLine::Action::Batch) << command.error.toStdString();
  const BatchOptions& b = command.batch;
  EXPECT_EQ(b.exercise, "ć.json");
  // Only --duration was given, so the step count must read as absent; that is how the two ways of
  // giving a length are told apart.
  EXPECT_FALSE(b.steps);
  // A decimal comma is accepted: "2,5" is 2.5, which a double holds exactly, so plain equality
  // will do.
  EXPECT_EQ(b.duration, 2.5);
  ASSERT_EQ(b.sets.size(), 2u);
  // Values of --set stay as typed at this stage: "0,01" keeps its comma and is not yet a number.
  // The extra parentheses keep the commas of the pair from splitting the macro's arguments.
  EXPECT_EQ(b.sets[0], (std::pair<QString, QString>{"plant.a", "0,01"}));
  EXPECT_EQ(b.sets[1], (std::pair<QString, QString>{"setpoint.type", "Stała"}));
  // Sweeps first, then log sweeps, each in the order given.
  ASSERT_EQ(b.sweeps.size(), 2u);
  EXPECT_EQ(b.sweeps[0].key->dotted(), "controller.kp");
  EXPECT_FALSE(b.sweeps[0].geometric);
  EXPECT_EQ(b.sweeps[1].key->dotted(), "controller.ki");
  EXPECT_TRUE(b.sweeps[1].geometric);
  EXPECT_EQ(b.table, "w.csv");
  EXPECT_EQ(b.threads, 3u);
}

TEST(SweepAxis, GridsIncludeBothEnds) {
  SweepAxis linear;
  // parse returns an error text, empty on success; the second argument chooses geometric spacing
  // over linear.
  ASSERT_EQ(linear.parse("plant.a=0:1:5", false), QString());
  // The last number of the sweep counts points, not intervals: 5 points from 0 to 1 leave 4 gaps
  // of 0.25.
  EXPECT_EQ(linear.values(), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
  SweepAxis geometric;
  ASSERT_EQ(geometric.parse("controller.kp=0,001:1000:7", true), QString());
  const std::vector<double> v = geometric.values();
  ASSERT_EQ(v.size(), 7u);
  // Both ends must equal the typed numbers exactly, with no rounding left from the powers in
  // between.
  EXPECT_EQ(v.front(), 0.001);
  EXPECT_EQ(v.back(), 1000.0);
  // Seven points make six gaps over a ratio of 1000 / 0.001 = 1e6, so neighbours differ by a
  // factor of 10. Inner points may carry rounding, hence the tolerance; the loop ends before the
  // last point, which is already compared exactly above.
  for (std::size_t i = 1; i + 1 < v.size(); ++i) EXPECT_NEAR(v[i] / v[i - 1], 10.0, 1e-12) << i;
  // Descending and negative ranges keep their order and sign.
  SweepAxis negative;
  // Two gaps from -8 to -2 give the factor sqrt(-2 / -8) = 0.5, so the middle point is -4. The
  // ratio is positive because both ends share a sign, which a log sweep requires.
  ASSERT_EQ(negative.parse("plant.k=-8:-2:3", true), QString());
  EXPECT_EQ(negative.values(), (std::vector<double>{-8.0, -4.0, -2.0}));
}

}  // namespace
