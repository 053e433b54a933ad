/*
 * Checks the path from an Exercise to its JSON text and back, and the refusals met on the way.
 * Most tests start from a default Exercise, change it through fields, setters or a key's
 * read_text, write it with exercise_json and compare what read_exercise makes of those bytes.
 * Refusal tests edit the default text instead and compare the Polish message, so they rest on the
 * exact layout that the first test pins down. Texts of version 1 and version 2 go through the same
 * reader, which judges keys and list texts by the version the file states. The last test runs
 * stored fuzzing inputs through a shared property check.
 */
#include "files/exercise_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/exercise_key.h"
#include "exercise_properties.h"
#include "older_exercise.h"
#include "text/number_text.h"
#include "files/setting_names.h"

namespace {

// Turns the bytes into a std::string, which GoogleTest prints as text, so a mismatch in a long
// JSON document can be read line by line.
std::string text_of(const QByteArray& bytes) { return bytes.toStdString(); }

// Every setting away from its default, each to a value of its own, with
// numbers that only an exact writer and reader keep.
Exercise every_setting_changed() {
  // Starts from the defaults, so a field not assigned below keeps its default value. The values
  // must also pass the reader's range checks, or the round trip would end in a refusal instead of
  // a comparison.
  Exercise e;
  e.preset = "Całkujący 1";
  // The double next above 0.15, which needs 17 significant digits: a writer that stops at 15 or 16
  // would give 0.15, and the exercise read back would no longer compare equal.
  e.run.plant[0] = 0.15000000000000002;
  e.run.plant[1] = 1e-05;
  // Negative zero compares equal to 0.0, so losing the sign does not show in a comparison of
  // exercises; the round-trip test looks at the sign bit separately.
  e.run.plant[2] = -0.0;
  e.run.plant[3] = 1.5e+300;
  // Goes through the setter because the type is more than the kind in run: an exercise also has an
  // optional controller_text for a text outside the list, and the two must agree.
  set_controller_type(e, "Dwupozycyjny");
  // This flag stands in the file as controller.enabled, not under a name of its own.
  e.run.closed_loop = true;
  e.run.pid.kp = 2.0;
  e.run.pid.ki = 0.3;
  e.run.pid.kd = 0.04;
  // Kept below u_max, since the reader refuses a file whose controller.u_min is larger than its
  // controller.u_max.
  e.run.pid.u_min = -5.5;
  e.run.pid.u_max = 6.5;
  e.run.pid.anti_windup = anti_windup_of("śledzenie");
  e.run.pid.tt = 0.25;
  e.run.two_position.x_min = 0.7;
  e.run.two_position.x_max = 0.8;
  e.run.two_position.u_off = -2.0;
  e.run.two_position.u_on = 3.5;
  // Again a neighbour of a short decimal, the double next above 0.35. In the file it belongs to
  // the plant group, as plant.delay, although it is a field of run here.
  e.run.delay = 0.35000000000000003;
  set_setpoint_type(e, "Schodkowa");
  e.run.sp_base = -9.0;
  e.run.sp_amp = 10.0;
  e.run.sp_freq = 11.0;
  e.run.disturbance = true;
  e.run.disturbance_amp = 12.0;
  // The top of the accepted range, 9007199254740992, is 2^53. Up to there a double holds each
  // whole number exactly; 2^53 + 1 already rounds back to 2^53.
  e.run.seed = kLargestSeed;
  e.run.load.enabled = true;
  e.run.load.amplitude = -0.5;
  e.run.load.time = 7.0;
  // Inside the range the reader accepts for the step, above 0 and at most 1000000. The window on
  // the next line may be as large as 1e9 because its range has just a lower bound, zero.
  e.run.dt = 0.0001;
  e.run.window = 1e9;
  e.pace = regsim::PaceMode::Tenfold;
  // The four plot flags are each the reverse of their default: y and sp start on, u and e start
  // off.
  e.show_y = false;
  e.show_u = true;
  e.show_e = true;
  e.show_sp = false;
  return e;
}

// Compares the whole document byte by byte: key order, two-space indentation, whole numbers
// written with a decimal point, null for no preset and no seed, and the newline at the end. The
// refusal table below cuts its replacements out of this text and counts lines and columns in it,
// so a change of layout here has to be carried over there.
TEST(ExerciseFile, DefaultsAreWrittenInTheFixedForm) {
  EXPECT_EQ(text_of(exercise_json(Exercise{})),
            "{\n"
            "  \"format\": \"regsim-exercise\",\n"
            "  \"version\": 3,\n"
            "  \"plant\": {\n"
            "    \"preset\": null,\n"
            "    \"a\": 0.0,\n"
            "    \"b\": 1.0,\n"
            "    \"c\": 1.0,\n"
            "    \"k\": 1.0,\n"
            "    \"delay\": 0.0\n"
            "  },\n"
            "  \"controller\": {\n"
            "    \"type\": \"PID\",\n"
            "    \"enabled\": false,\n"
            "    \"kp\": 1.0,\n"
            "    \"ki\": 0.0,\n"
            "    \"kd\": 0.0,\n"
            "    \"u_min\": -50.0,\n"
            "    \"u_max\": 50.0,\n"
            "    \"anti_windup\": \"brak\",\n"
            "    \"tt\": 1.0,\n"
            "    \"beta\": 1.0,\n"
            "    \"gamma\": 1.0,\n"
            "    \"tf\": 0.0,\n"
            "    \"manual\": false,\n"
            "    \"u_manual\": 0.0,\n"
            "    \"x_min\": 0.1,\n"
            "    \"x_max\": 0.1,\n"
            "    \"u_off\": 0.0,\n"
            "    \"u_on\": 1.0\n"
            "  },\n"
            "  \"setpoint\": {\n"
            "    \"type\": \"Stała\",\n"
            "    \"base\": 0.0,\n"
            "    \"amplitude\": 1.0,\n"
            "    \"frequency\": 0.1\n"
            "  },\n"
            "  \"disturbance\": {\n"
            "    \"enabled\": false,\n"
            "    \"amplitude\": 0.05,\n"
            "    \"seed\": null\n"
            "  },\n"
            "  \"load\": {\n"
            "    \"enabled\": false,\n"
            "    \"amplitude\": 0.0,\n"
            "    \"time\": 0.0\n"
            "  },\n"
            "  \"simulation\": {\n"
            "    \"dt\": 0.05,\n"
            "    \"window\": 20.0,\n"
            "    \"pace\": \"Zegar dt\"\n"
            "  },\n"
            "  \"plots\": {\n"
            "    \"y\": true,\n"
            "    \"u\": false,\n"
            "    \"e\": false,\n"
            "    \"sp\": true\n"
            "  }\n"
            "}\n");
}

// Writes the changed exercise, reads it, and compares twice: as settings, and as bytes after a
// second writing. The second comparison catches a difference that equality of settings lets
// through, such as 0.0 in place of -0.0.
TEST(ExerciseFile, EverySettingSurvivesARoundTrip) {
  const Exercise changed = every_setting_changed();
  const ExerciseRead read = read_exercise(exercise_json(changed));
  // Stops the test here with the reader's message when the text is refused, because the lines
  // below dereference the optional exercise.
  ASSERT_TRUE(read.exercise) << read.error.toStdString();
  EXPECT_EQ(*read.exercise, changed);
  // The == of doubles takes -0.0 and 0.0 for the same number, so the comparison above cannot tell
  // whether the sign survived.
  EXPECT_TRUE(std::signbit(read.exercise->run.plant[2]));
  // Read back and written again: the same bytes.
  EXPECT_EQ(exercise_json(*read.exercise), exercise_json(changed));
}

// Takes the same round trip through the disk. Success of a save is an empty text, failure is a
// message for the user, so the return value is compared with an empty QString.
TEST(ExerciseFile, SavedFileReadsBackAndAFailedSaveSaysWhy) {
  QTemporaryDir dir;
  // The Polish letter in the name makes the test cover the path's encoding as well as the content.
  const QString path = dir.filePath("ćwiczenie.json");
  ASSERT_EQ(save_exercise_file(path, every_setting_changed()), QString());
  const ExerciseRead read = read_exercise_file(path);
  ASSERT_TRUE(read.exercise) << read.error.toStdString();
  EXPECT_EQ(*read.exercise, every_setting_changed());
  // The folder brak is never created, so the save has nowhere to write and the read finds no file.
  // Both have to answer with a message: the save's is checked for a phrase, the read's in full
  // with the path in it.
  const QString missing_folder = dir.filePath("brak/ćwiczenie.json");
  EXPECT_TRUE(save_exercise_file(missing_folder, Exercise{}).contains("nie istnieje"));
  EXPECT_EQ(read_exercise_file(missing_folder).error, QString("Plik %1 nie istnieje.").arg(missing_folder));
}

// One fault made in the default exercise's text, with the message it must give.
struct Refusal {
  // Becomes the last part of the test's name, so it may hold letters, digits and underscores alone
  // and must differ from the names of the other rows.
  const char* name;
  const char* from;  // replaced in the default exercise's text…
  const char* to;    // …by this
  // The complete message, compared as a whole, including the key's dotted name and, where there is
  // one, the position.
  const char* message;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the
// namespace of Refusal. Without it a failing case would be shown as the raw bytes of four
// pointers.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Holds no state of its own: each case builds its text afresh, so one row's edit cannot reach
// another.
class ExerciseRefusal : public ::testing::TestWithParam<Refusal> {};

// Makes a single edit in a valid text and expects the reader to return no exercise and exactly the
// row's message. As the text is valid before the edit, the refusal can be put down to that edit.
TEST_P(ExerciseRefusal, NamesTheKey) {
  const Refusal& r = GetParam();
  QByteArray text = exercise_json(Exercise{});
  // Guards against a row that no longer matches the written form: replace would then change
  // nothing, and the failure further down would look like a fault of the reader.
  ASSERT_TRUE(text.contains(r.from)) << r.from;
  // Replaces each occurrence, not just the first. The flag_as_number row turns three enabled flags
  // into 0, those of controller, disturbance and load, and the message names controller.enabled,
  // the first of them in the file.
  text.replace(r.from, r.to);
  const ExerciseRead read = read_exercise(text);
  EXPECT_FALSE(read.exercise);
  EXPECT_EQ(read.error.toStdString(), r.message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExerciseRefusal,
    ::testing::Values(
        Refusal{"missing_key", "    \"kp\": 1.0,\n", "", "Klucz „controller.kp”: brak klucza"},
        Refusal{"missing_group", "\"plots\"", "\"wykresy\"", "Klucz „wykresy”: nieznany klucz"},
        Refusal{"unknown_key", "\"a\": 0.0,", "\"a\": 0.0, \"x\": 1.0,", "Klucz „plant.x”: nieznany klucz"},
        Refusal{"unknown_top_key", "\"version\": 3,", "\"version\": 3, \"autor\": \"ja\",",
                "Klucz „autor”: nieznany klucz"},
        Refusal{"number_as_text", "\"kp\": 1.0", "\"kp\": \"1.0\"", "Klucz „controller.kp”: oczekiwano liczby"},
        Refusal{"number_as_null", "\"dt\": 0.05", "\"dt\": null", "Klucz „simulation.dt”: oczekiwano liczby"},
        Refusal{"flag_as_number", "\"enabled\": false", "\"enabled\": 0",
                "Klucz „controller.enabled”: oczekiwano true albo false"},
        Refusal{"text_as_number", "\"type\": \"Stała\"", "\"type\": 1", "Klucz „setpoint.type”: oczekiwano tekstu"},
        Refusal{"group_as_list", "\"plots\": {\n    \"y\": true,\n    \"u\": false,\n    \"e\": false,\n    \"sp\": true\n  }",
                "\"plots\": []", "Klucz „plots”: oczekiwano obiektu"},
        Refusal{"too_large", "\"a\": 0.0", "\"a\": 1e400",
                "Klucz „plant.a”: liczba poza zakresem liczb zmiennoprzecinkowych (wiersz 6, kolumna 10)"},
        Refusal{"too_large_negative", "\"u_max\": 50.0", "\"u_max\": -2e308",
                "Klucz „controller.u_max”: liczba poza zakresem liczb zmiennoprzecinkowych (wiersz 19, kolumna 14)"},
        Refusal{"wrong_format", "regsim-exercise", "regsim-run", "Klucz „format”: oczekiwano „regsim-exercise”"},
        Refusal{"newer_version", "\"version\": 3", "\"version\": 4",
                "Klucz „version”: wersja 4 jest nowsza niż ta, którą zna ten program (3)"},
        Refusal{"version_as_text", "\"version\": 3", "\"version\": \"3\"",
                "Klucz „version”: oczekiwano liczby całkowitej od 1 do 3"},
        Refusal{"version_zero", "\"version\": 3", "\"version\": 0",
                "Klucz „version”: oczekiwano liczby całkowitej od 1 do 3"},
        // Version 2 brought these keys; a version-2 file still needs every one.
        Refusal{"missing_delay", ",\n    \"delay\": 0.0", "", "Klucz „plant.delay”: brak klucza"},
        Refusal{"missing_load", "  \"load\": {\n    \"enabled\": false,\n    \"amplitude\": 0.0,\n    \"time\": 0.0\n  },\n",
                "", "Klucz „load”: brak klucza"},
        Refusal{"missing_tt", "    \"tt\": 1.0,\n", "", "Klucz „controller.tt”: brak klucza"},
        Refusal{"unknown_anti_windup", "\"brak\"", "\"tak\"",
                "Klucz „controller.anti_windup”: tryb anti-windup „tak” nie istnieje; do wyboru: „brak”, "
                "„całkowanie warunkowe”, „śledzenie”"},
        Refusal{"anti_windup_as_flag", "\"brak\"", "false", "Klucz „controller.anti_windup”: oczekiwano tekstu"},
        Refusal{"load_time_as_text", "\"time\": 0.0", "\"time\": \"5\"", "Klucz „load.time”: oczekiwano liczby"},
        Refusal{"fractional_seed", "\"seed\": null", "\"seed\": 1.5",
                "Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo null"},
        Refusal{"negative_seed", "\"seed\": null", "\"seed\": -1",
                "Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo null"},
        Refusal{"seed_beyond_doubles", "\"seed\": null", "\"seed\": 9007199254740993",
                "Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo null"},
        Refusal{"unknown_preset", "\"preset\": null", "\"preset\": \"Inercyjny 9\"",
                "Klucz „plant.preset”: model „Inercyjny 9” nie istnieje; do wyboru: „Oscylacyjny 1”, "
                "„Oscylacyjny 2”, „Inercyjny 1”, „Inercyjny 2”, „Inercyjny 3”, „Całkujący 1”, „Całkujący 2”"},
        Refusal{"unknown_pace", "\"Zegar dt\"", "\"szybko\"",
                "Klucz „simulation.pace”: tempo „szybko” nie istnieje; do wyboru: „Zegar dt”, „Czas rzeczywisty”, "
                "„×0.1”, „×10”, „Maks.”"},
        Refusal{"not_utf8", "Stała", "Sta\xb3\x61", "Plik nie jest tekstem w kodowaniu UTF-8."},
        // Used to be taken, the last of the two winning.
        Refusal{"key_twice", "\"kp\": 1.0,", "\"kp\": 1.0,\n    \"kp\": 2.0,",
                "Klucz „controller.kp”: podany więcej niż raz (wiersz 16, kolumna 5)"},
        Refusal{"group_twice", "  \"plots\"", "  \"plant\": {},\n  \"plots\"",
                "Klucz „plant”: podany więcej niż raz (wiersz 53, kolumna 3)"},
        // Used to be refused "(bajt 237)", naming neither the key nor the line.
        Refusal{"not_a_number", "\"kp\": 1.0", "\"kp\": NaN",
                "Plik nie jest poprawnym dokumentem JSON: niedozwolona wartość „NaN” w kluczu „controller.kp” "
                "(wiersz 15, kolumna 11)."},
        Refusal{"infinity", "\"dt\": 0.05", "\"dt\": Infinity",
                "Plik nie jest poprawnym dokumentem JSON: niedozwolona wartość „Infinity” w kluczu „simulation.dt” "
                "(wiersz 49, kolumna 11)."},
        Refusal{"negative_infinity", "\"dt\": 0.05", "\"dt\": -Infinity",
                "Plik nie jest poprawnym dokumentem JSON: niepoprawna liczba „-Infinity” w kluczu „simulation.dt” "
                "(wiersz 49, kolumna 11)."},
        Refusal{"leading_zero", "\"ki\": 0.0", "\"ki\": 01",
                "Plik nie jest poprawnym dokumentem JSON: niepoprawna liczba „01” w kluczu „controller.ki” "
                "(wiersz 16, kolumna 11)."},
        Refusal{"unclosed_group", "\n  },\n  \"controller\"", "\n  \"controller\"",
                "Plik nie jest poprawnym dokumentem JSON: brak przecinka między wartościami w kluczu „plant” "
                "(wiersz 11, kolumna 3)."},
        Refusal{"too_close_to_zero", "\"a\": 0.0", "\"a\": 1e-99999",
                "Klucz „plant.a”: liczba poza zakresem liczb zmiennoprzecinkowych (wiersz 6, kolumna 10)"},
        // Numbers a run cannot mean anything with used to be taken.
        Refusal{"step_of_zero", "\"dt\": 0.05", "\"dt\": 0",
                "Klucz „simulation.dt”: 0.0 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0"},
        Refusal{"negative_step", "\"dt\": 0.05", "\"dt\": -0.05",
                "Klucz „simulation.dt”: -0.05 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0"},
        Refusal{"largest_step", "\"dt\": 0.05", "\"dt\": 1e308",
                "Klucz „simulation.dt”: 1e+308 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0"},
        Refusal{"negative_window", "\"window\": 20.0", "\"window\": -0.5",
                "Klucz „simulation.window”: -0.5 poza zakresem, oczekiwano liczby ≥ 0.0"},
        Refusal{"negative_delay", "\"delay\": 0.0", "\"delay\": -1",
                "Klucz „plant.delay”: -1.0 poza zakresem, oczekiwano liczby ≥ 0.0"},
        Refusal{"tracking_time_of_zero", "\"tt\": 1.0", "\"tt\": 0",
                "Klucz „controller.tt”: 0.0 poza zakresem, oczekiwano liczby > 0.0"},
        Refusal{"negative_frequency", "\"frequency\": 0.1", "\"frequency\": -0.1",
                "Klucz „setpoint.frequency”: -0.1 poza zakresem, oczekiwano liczby ≥ 0.0"},
        Refusal{"negative_noise", "\"amplitude\": 0.05", "\"amplitude\": -0.05",
                "Klucz „disturbance.amplitude”: -0.05 poza zakresem, oczekiwano liczby ≥ 0.0"},
        Refusal{"limits_crossed", "\"u_min\": -50.0", "\"u_min\": 51",
                "Klucz „controller.u_min”: 51.0 jest większe niż controller.u_max (50.0)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers an empty text, an object left open, a value JSON does not have and a second document
// after the first. They share the opening of the message, so just that is compared.
TEST(ExerciseFile, RefusesTextThatIsNotJson) {
  for (const char* text : {"", "{", "{\"format\": NaN}", "{} {}"}) {
    EXPECT_TRUE(read_exercise(text).error.startsWith("Plik nie jest poprawnym dokumentem JSON: ")) << text;
  }
  // A list is well-formed JSON, so it gets a message of its own about the missing object, without
  // a position.
  EXPECT_EQ(read_exercise("[]").error, QString("Plik nie zawiera obiektu JSON."));
  EXPECT_EQ(read_exercise("\n 3333").error,
            QString("Plik nie jest poprawnym dokumentem JSON: oczekiwano obiektu (wiersz 2, kolumna 2)."));
}

// Tries both sides of the size limit with a text whose content stays valid, so size is the sole
// reason for the refusal.
TEST(ExerciseFile, RefusesMoreThanOneMegabyteHoweverValid) {
  QByteArray text = exercise_json(Exercise{});
  // JSON allows blanks after the document, so padding brings the text to exactly
  // kExerciseSizeLimit bytes without changing its meaning. That size is still accepted; one more
  // byte is not.
  text += QByteArray(kExerciseSizeLimit - text.size(), ' ');
  EXPECT_TRUE(read_exercise(text).exercise);
  text += ' ';
  EXPECT_EQ(read_exercise(text).error, QString("Plik jest większy niż 1 MB."));
  QTemporaryDir dir;
  QFile file(dir.filePath("duże.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  // Closing writes out what QFile still buffers. Without it the reader could find a shorter file
  // and not meet the limit.
  file.close();
  EXPECT_EQ(read_exercise_file(file.fileName()).error, QString("Plik jest większy niż 1 MB."));
}

// One text given to a key by its dotted name, and what read_text must answer.
struct SetCase {
  const char* key;
  const char* text;
  const char* error;  // empty: taken
};

// Feeds texts to keys of different kinds. Numbers may use a decimal comma or a point, but inf is
// no number; a flag takes true, not tak; list names must match exactly, so Śledzenie with a
// capital is refused. The seed 9007199254740993 has to be judged by its digits, since as a double
// it would become 9007199254740992 and pass.
TEST(ExerciseKey, SetTextIsReadByTheKeysKind) {
  const SetCase cases[] = {
      {"plant.a", "0,5", ""},
      {"plant.a", "0.5", ""},
      {"plant.a", "pół", "Klucz „plant.a”: oczekiwano liczby"},
      {"plant.a", "inf", "Klucz „plant.a”: oczekiwano liczby"},
      {"controller.enabled", "true", ""},
      {"controller.enabled", "tak", "Klucz „controller.enabled”: oczekiwano true albo false"},
      {"setpoint.type", "null", ""},  // a text like any other
      {"plant.preset", "Oscylacyjny 2", ""},
      {"plant.preset", "Oscylacyjny", "Klucz „plant.preset”: model „Oscylacyjny” nie istnieje; do wyboru: "
                                      "„Oscylacyjny 1”, „Oscylacyjny 2”, „Inercyjny 1”, „Inercyjny 2”, "
                                      "„Inercyjny 3”, „Całkujący 1”, „Całkujący 2”"},
      {"disturbance.seed", "9007199254740992", ""},
      {"disturbance.seed", "9007199254740993",
       "Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo null"},
      {"disturbance.seed", "-3",
       "Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo null"},
      {"simulation.pace", "Maks.", ""},
      {"plant.delay", "0,5", ""},
      {"load.enabled", "true", ""},
      {"load.time", "t", "Klucz „load.time”: oczekiwano liczby"},
      {"controller.anti_windup", "śledzenie", ""},
      {"controller.anti_windup", "Śledzenie", "Klucz „controller.anti_windup”: tryb anti-windup „Śledzenie” nie "
                                             "istnieje; do wyboru: „brak”, „całkowanie warunkowe”, „śledzenie”"},
      {"controller.u_on", "-1", ""},
  };
  for (const SetCase& c : cases) {
    const ExerciseKey* key = find_exercise_key(QString::fromUtf8(c.key));
    // An unknown name gives a null pointer, which the call below would dereference, so the test
    // stops here and says which key it was.
    ASSERT_NE(key, nullptr) << c.key;
    // A fresh exercise for each row, so a value taken by one row cannot affect the next.
    Exercise e;
    EXPECT_EQ(key->read_text(QString::fromUtf8(c.text), e).toStdString(), c.error) << c.key << "=" << c.text;
  }
  // The table above checks just the answers; this part checks the values that arrive. The comma in
  // -0,25 ends as -0.25, and null given as a preset means no preset, whereas for setpoint.type the
  // same word is an ordinary text.
  Exercise e;
  find_exercise_key(u"plant.a")->read_text("-0,25", e);
  find_exercise_key(u"disturbance.seed")->read_text("42", e);
  find_exercise_key(u"plant.preset")->read_text("null", e);
  EXPECT_EQ(e.run.plant[0], -0.25);
  EXPECT_EQ(e.run.seed, 42u);
  EXPECT_EQ(e.preset, std::nullopt);
  // The name of a group is not a key: a lookup needs the full dotted name of a row and otherwise
  // returns a null pointer.
  EXPECT_EQ(find_exercise_key(u"plant"), nullptr);
  EXPECT_EQ(find_exercise_key(u"plant.x"), nullptr);
}

// A --set text that moves the key away from its default, by the key's
// kind: every row of the table is reached without a list of its own here.
QString away_from_default(const ExerciseKey& key) {
  using Kind = ExerciseKey::Kind;
  // Has no default branch, so a compiler that checks switches over enums can point out a kind
  // added later. Each text must also be one the present file version accepts, because the caller
  // writes it to a file and reads it back.
  switch (key.kind) {
    case Kind::Number: {
      // Half a unit away, on the side the key's range leaves room for.
      const double up = key.default_value<double>() + 0.5;
      // For kp, 1.0 gives 1.5; for u_min, -50.0 gives -49.5, still below u_max. If a range ended
      // at a default of 1.0, then 1.5 would lie outside and the result would be 0.5. The caller
      // also expects this very text in the JSON, so it has to come out in the file's number form.
      return QString::fromStdString(regsim::format_number(key.range.contains(up) ? up : up - 1.0));
    }
    case Kind::Flag:
      return key.default_value<bool>() ? "false" : "true";
    // A listed name, unlike a freely typed one, which would change the exercise but be refused on
    // reading the file back.
    case Kind::ControllerType:
      return "Dwupozycyjny";
    case Kind::SetpointType:
      return "Sinusoidalna";
    case Kind::AntiWindup:
      return "śledzenie";
    case Kind::Pace:
      return "Maks.";
    case Kind::Preset:
      return "Inercyjny 2";
    // A seed is null by default, so a plain number is already a change.
    case Kind::Seed:
      return "7";
  }
  return {};
}

// Every key of the table, one at a time: a --set reaches its member and no
// other key's, the file holds it, and reading the file gives the same
// settings and the same bytes again.
TEST(SettingsTable, EveryKeyRoundTripsThroughSetAndFile) {
  // Stays untouched as the reference: each key is applied to a new copy of the defaults and its
  // effects are measured against this one.
  const Exercise defaults;
  for (const ExerciseKey& key : exercise_keys()) {
    const QString text = away_from_default(key);
    Exercise e;
    ASSERT_EQ(key.read_text(text, e).toStdString(), "") << key.dotted().toStdString() << "=" << text.toStdString();
    EXPECT_NE(e, defaults) << key.dotted().toStdString();
    // Compares the other keys by the JSON they write. This also fixes that choosing a preset by
    // its key leaves plant.a, plant.b, plant.c and plant.k as they were: the key records the name
    // and does not load the model's numbers.
    for (const ExerciseKey& other : exercise_keys()) {
      // Rows are told apart by address, which works because both loops walk the same table. Were
      // exercise_keys() to build a new table on each call, a key would be compared with itself and
      // fail.
      if (&other != &key) {
        EXPECT_EQ(other.json(e), other.json(defaults)) << key.dotted().toStdString();
      }
    }
    // Numbers, flags and seeds stand bare in JSON, the other kinds in quotes. Adding quotes is
    // enough here because the texts chosen above contain nothing that needs escaping.
    const QByteArray json = key.kind == ExerciseKey::Kind::Number || key.kind == ExerciseKey::Kind::Flag ||
                                    key.kind == ExerciseKey::Kind::Seed
                                ? text.toUtf8()
                                : "\"" + text.toUtf8() + "\"";
    EXPECT_EQ(key.json(e), json) << key.dotted().toStdString();
    // Tries the key through the whole file. The first comparison shows that the reader restores
    // the setting, the second that writing it again gives identical bytes.
    const ExerciseRead read = read_exercise(exercise_json(e));
    ASSERT_TRUE(read.exercise) << key.dotted().toStdString() << ": " << read.error.toStdString();
    EXPECT_EQ(*read.exercise, e) << key.dotted().toStdString();
    EXPECT_EQ(exercise_json(*read.exercise), exercise_json(e)) << key.dotted().toStdString();
  }
}

// A text of an editable list that names none of its items gives its kind
// and is kept as typed, from a --set and from a file of an older version;
// the present version refuses it, so no file holding one is saved.
TEST(SettingsTable, TypedListTextsAreKeptAsTypedBelowVersionThree) {
  // Each key is followed through four steps: read_text keeps the typed text, a version-2 file
  // returns it, the present reader refuses it, and a save refuses it with the same message.
  QTemporaryDir dir;
  const QString typed = "pid \"ręczny\"\t\\";  // typed freely: quotes, a tab, a backslash
  const struct {
    const char* dotted;
    const char* refusal;
  } keys[] = {
      {"controller.type", "Klucz „controller.type”: typ regulatora „pid \"ręczny\"\t\\” nie istnieje; do wyboru: "
                          "„PID”, „Dwupozycyjny”"},
      {"setpoint.type", "Klucz „setpoint.type”: typ wartości zadanej „pid \"ręczny\"\t\\” nie istnieje; do "
                        "wyboru: „Stała”, „Sinusoidalna”, „Schodkowa”"},
  };
  for (const auto& k : keys) {
    // Adds the key's name to any failure inside the loop body, since the assertions below do not
    // print it themselves.
    SCOPED_TRACE(k.dotted);
    const ExerciseKey& key = *find_exercise_key(QString::fromLatin1(k.dotted));
    Exercise e;
    ASSERT_EQ(key.read_text(typed, e).toStdString(), "");
    // In the file the quotes, the tab and the backslash are written as escapes, so the typed text
    // can be recovered exactly.
    EXPECT_EQ(key.json(e), "\"pid \\\"ręczny\\\"\\t\\\\\"");
    const ExerciseRead older = read_exercise(version_two_json(e));
    ASSERT_TRUE(older.exercise) << older.error.toStdString();
    EXPECT_EQ(*older.exercise, e);
    EXPECT_EQ(read_exercise(exercise_json(e)).error.toStdString(), k.refusal);
    const QString path = dir.filePath("ćwiczenie.json");
    EXPECT_EQ(save_exercise_file(path, e).toStdString(), k.refusal);
    // The save must refuse before it creates anything. Both keys use the same path, so a file left
    // behind by the first would also show up in the second.
    EXPECT_FALSE(QFile::exists(path));
  }
  // The kinds that unlisted texts fall back to differ: a controller text other than PID gives the
  // two-position controller, and an unknown setpoint text gives Other, not the nearest waveform.
  Exercise e;
  find_exercise_key(u"controller.type")->read_text("pid", e);
  find_exercise_key(u"setpoint.type")->read_text("sinus", e);
  EXPECT_EQ(e.run.controller, regsim::ControllerKind::TwoPosition);
  EXPECT_EQ(e.run.setpoint, regsim::SetpointKind::Other);
}

// One text for one of the two editable lists, tried in a file of version 3 and in one of version
// 2.
struct ListTextCase {
  const char* dotted;
  const char* text;
  bool listed;  // one of the list's texts: every version reads it
};

// These cases have no name generator and are numbered by GoogleTest, so this output is what tells
// which key and text failed.
void PrintTo(const ListTextCase& c, std::ostream* os) { *os << c.dotted << "=" << c.text; }

class ListTextByVersion : public ::testing::TestWithParam<ListTextCase> {};

// Compared exactly: another case, a blank or a part of a name is a typed
// text, which a version-3 file refuses naming the key and the list's
// texts, and a version-2 file keeps as typed.
TEST_P(ListTextByVersion, VersionThreeTakesOnlyTheListsTexts) {
  // The expected exercise comes from read_text, which takes listed and typed texts alike. The same
  // exercise then serves as the expected result for both file versions.
  const ListTextCase& c = GetParam();
  const ExerciseKey& key = *find_exercise_key(QString::fromLatin1(c.dotted));
  const QString text = QString::fromUtf8(c.text);
  Exercise expected;
  ASSERT_EQ(key.read_text(text, expected), QString());
  QByteArray three = exercise_json(Exercise{});
  // Both controller and setpoint have a key called type, so the search text includes the default
  // value, \"PID\" or \"Stała\", to hit the right one. The count of exactly one is checked before
  // the replacement.
  const QByteArray written = "\"type\": " + key.json(Exercise{});
  ASSERT_EQ(three.count(written), 1);
  three.replace(written, "\"type\": " + key.json(expected));
  const ExerciseRead read = read_exercise(three);
  // A listed text must give the same settings as read_text did. For PID and Stała the replacement
  // leaves the document as it was, so there the default is simply read back.
  if (c.listed) {
    ASSERT_TRUE(read.exercise) << read.error.toStdString();
    EXPECT_EQ(*read.exercise, expected);
  } else {
    EXPECT_FALSE(read.exercise);
    const QString names = key.kind == ExerciseKey::Kind::ControllerType ? "„PID”, „Dwupozycyjny”"
                                                                         : "„Stała”, „Sinusoidalna”, „Schodkowa”";
    // The start and the end of the message are checked apart, because the words between them,
    // naming the kind of list, differ between controller and setpoint.
    EXPECT_TRUE(read.error.startsWith(QString("Klucz „%1”: ").arg(c.dotted))) << read.error.toStdString();
    EXPECT_TRUE(read.error.endsWith("„" + text + "” nie istnieje; do wyboru: " + names)) << read.error.toStdString();
  }
  const ExerciseRead older = read_exercise(version_two_json(expected));
  ASSERT_TRUE(older.exercise) << older.error.toStdString();
  EXPECT_EQ(*older.exercise, expected);
  // The optional texts are filled exactly when the text is not in the list. A listed name is fully
  // described by its kind, so no copy of it is kept.
  EXPECT_EQ(older.exercise->controller_text.has_value() || older.exercise->setpoint_text.has_value(), !c.listed);
}

// Near misses are the point of these rows: lower case, a trailing blank, an empty text, a
// shortened name. The text null is written in quotes, so it is a typed text here and not a JSON
// null.
INSTANTIATE_TEST_SUITE_P(Texts, ListTextByVersion,
                         ::testing::Values(ListTextCase{"controller.type", "PID", true},
                                           ListTextCase{"controller.type", "Dwupozycyjny", true},
                                           ListTextCase{"controller.type", "pid", false},
                                           ListTextCase{"controller.type", "PID ", false},
                                           ListTextCase{"controller.type", "", false},
                                           ListTextCase{"setpoint.type", "Stała", true},
                                           ListTextCase{"setpoint.type", "Sinusoidalna", true},
                                           ListTextCase{"setpoint.type", "Schodkowa", true},
                                           ListTextCase{"setpoint.type", "stała", false},
                                           ListTextCase{"setpoint.type", "Sinus", false},
                                           ListTextCase{"setpoint.type", "null", false}));

// Checks the mapping from texts to kinds without a file in between, then that the setters and
// plain fields of the changed exercise are all found in its run settings.
TEST(Exercise, ListTextsMapToKindsAsTheWindowReadsThem) {
  Exercise e;
  EXPECT_EQ(e.run.controller, regsim::ControllerKind::PID);
  EXPECT_EQ(e.run.setpoint, regsim::SetpointKind::Constant);
  set_controller_type(e, "pid");  // only the exact text builds a PID controller
  set_setpoint_type(e, "stała");  // and only the exact texts give a waveform
  EXPECT_EQ(e.run.controller, regsim::ControllerKind::TwoPosition);
  EXPECT_EQ(e.run.setpoint, regsim::SetpointKind::Other);
  // Ties the order of the names to the values 0, 1 and 2 of SetpointKind. Reordering either the
  // list or the enum alone breaks code that goes from one to the other by index.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(setpoint_kind_of(setpoint_type_names()[i]), static_cast<regsim::SetpointKind>(i));
  }
  // Compared exactly: case, a blank or a part of a name is another text.
  for (const QString text : {"stała", "", "Sinus", "Stała "}) {
    EXPECT_EQ(setpoint_kind_of(text), regsim::SetpointKind::Other) << text.toStdString();
  }
  // Just the run part is copied, as this is what a simulation is configured with; pace and plot
  // flags sit beside it in the exercise.
  const regsim::RunSettings s = every_setting_changed().run;
  EXPECT_EQ(s.plant, (regsim::PlantParams{0.15000000000000002, 1e-05, -0.0, 1.5e+300}));
  EXPECT_EQ(s.pid.u_max, 6.5);
  EXPECT_EQ(s.two_position.x_max, 0.8);
  EXPECT_TRUE(s.closed_loop);
  // Set above through the text Schodkowa, so this checks the name's mapping and not a value
  // assigned directly.
  EXPECT_EQ(s.setpoint, regsim::SetpointKind::Square);
  EXPECT_EQ(s.sp_freq, 11.0);
  EXPECT_TRUE(s.disturbance);
  EXPECT_EQ(s.disturbance_amp, 12.0);
  EXPECT_EQ(s.seed, kLargestSeed);
  EXPECT_EQ(s.dt, 0.0001);
  EXPECT_EQ(s.window, 1e9);
  EXPECT_EQ(s.delay, 0.35000000000000003);
  EXPECT_EQ(s.pid.anti_windup, regsim::AntiWindup::Tracking);
  EXPECT_EQ(s.pid.tt, 0.25);
  EXPECT_EQ(s.two_position.u_off, -2.0);
  EXPECT_EQ(s.two_position.u_on, 3.5);
  EXPECT_TRUE(s.load.enabled);
  EXPECT_EQ(s.load.amplitude, -0.5);
  EXPECT_EQ(s.load.time, 7.0);
  // Turns each of the three anti-windup modes into its name and back. Two modes sharing a name, or
  // a name the lookup does not know, would fail here.
  for (int i = 0; i < 3; ++i) {
    const auto mode = static_cast<regsim::AntiWindup>(i);
    EXPECT_EQ(anti_windup_of(anti_windup_name(mode)), mode);
  }
}

// A file as version 1 wrote it (the example exercise of that version).
const QByteArray kVersionOne =
    "{\n"
    "  \"format\": \"regsim-exercise\",\n"
    "  \"version\": 1,\n"
    "  \"plant\": {\n"
    "    \"preset\": \"Inercyjny 2\",\n"
    "    \"a\": 0.0,\n"
    "    \"b\": 1.5,\n"
    "    \"c\": 1.5,\n"
    "    \"k\": 0.9\n"
    "  },\n"
    "  \"controller\": {\n"
    "    \"type\": \"PID\",\n"
    "    \"enabled\": true,\n"
    "    \"kp\": 2.0,\n"
    "    \"ki\": 1.0,\n"
    "    \"kd\": 0.1,\n"
    "    \"u_min\": -50.0,\n"
    "    \"u_max\": 50.0,\n"
    "    \"x_min\": 0.1,\n"
    "    \"x_max\": 0.1\n"
    "  },\n"
    "  \"setpoint\": {\n"
    "    \"type\": \"Schodkowa\",\n"
    "    \"base\": 0.0,\n"
    "    \"amplitude\": 1.0,\n"
    "    \"frequency\": 0.1\n"
    "  },\n"
    "  \"disturbance\": {\n"
    "    \"enabled\": true,\n"
    "    \"amplitude\": 0.05,\n"
    "    \"seed\": 7\n"
    "  },\n"
    "  \"simulation\": {\n"
    "    \"dt\": 0.05,\n"
    "    \"window\": 20.0,\n"
    "    \"pace\": \"Zegar dt\"\n"
    "  },\n"
    "  \"plots\": {\n"
    "    \"y\": true,\n"
    "    \"u\": false,\n"
    "    \"e\": false,\n"
    "    \"sp\": true\n"
    "  }\n"
    "}\n";

// Reads the version-1 text, which has no load group and no plant.delay, and expects these at their
// defaults rather than a refusal for missing keys. The same gap in a version-2 or version-3 file
// is an error.
TEST(ExerciseFile, VersionOneIsReadWithTheNewSettingsAtTheirDefaults) {
  const ExerciseRead read = read_exercise(kVersionOne);
  ASSERT_TRUE(read.exercise) << read.error.toStdString();
  // Just the values that differ from the defaults are set below. In the file plant.a is 0.0 and
  // the limits are -50 and 50, which a default exercise already has.
  Exercise expected;
  expected.preset = "Inercyjny 2";
  // The indices follow the file's order a, b, c, k, so 1, 2 and 3 are b, c and k.
  expected.run.plant[1] = 1.5;
  expected.run.plant[2] = 1.5;
  expected.run.plant[3] = 0.9;
  expected.run.closed_loop = true;
  expected.run.pid.kp = 2.0;
  expected.run.pid.ki = 1.0;
  expected.run.pid.kd = 0.1;
  set_setpoint_type(expected, "Schodkowa");
  expected.run.disturbance = true;
  expected.run.seed = 7;
  EXPECT_EQ(*read.exercise, expected);
  // Written again, it is a file of the present version with every key.
  const QByteArray again = exercise_json(*read.exercise);
  // The version read is not remembered: writing always uses the present form, and the settings
  // must survive that upgrade unchanged.
  EXPECT_TRUE(again.contains("\"version\": 3,\n")) << again.toStdString();
  EXPECT_TRUE(again.contains("  \"load\": {\n    \"enabled\": false,")) << again.toStdString();
  EXPECT_EQ(read_exercise(again).exercise, expected);

  const QByteArray old = kVersionOne;
  // A key of version 2 in a version-1 file is no key of that version.
  QByteArray mixed = old;
  // The message differs from the one for an unknown key: the reader knows the name but says it
  // belongs to version 2, while the file states version 1.
  mixed.replace("\"k\": 0.9", "\"k\": 0.9, \"delay\": 0.5");
  EXPECT_EQ(read_exercise(mixed).error, QString("Klucz „plant.delay”: klucz wersji 2, a plik ma wersję 1"));
  // Starts again from the untouched text, as the delay added above would otherwise still be there
  // to be refused.
  mixed = old;
  // The group is empty on purpose. It has to be refused for its version before its contents are
  // looked at, or the message would be about a missing key inside it.
  mixed.replace("\"plots\"", "\"load\": {}, \"plots\"");
  EXPECT_EQ(read_exercise(mixed).error, QString("Klucz „load”: klucz wersji 2, a plik ma wersję 1"));
}

// The exercise fuzzer's seed inputs and every crash it found, kept as
// regression cases.
TEST(FuzzInputs, ExerciseProperties) {
  // Collects the paths from both folders first, so one loop can run the property check over them.
  // A new input is picked up by placing the file there, without a change to this test.
  QStringList files;
  const QDir root(REGSIM_SOURCE_DIR "/fuzz");
  // entryList returns bare file names, so the folder has to be put in front again before a file
  // can be opened.
  for (const QString& name : QDir(root.filePath("corpus/exercise")).entryList(QDir::Files)) {
    files << root.filePath("corpus/exercise/" + name);
  }
  for (const QString& name : QDir(root.filePath("crashes")).entryList({"exercise-*"}, QDir::Files)) {
    files << root.filePath("crashes/" + name);
  }
  // A missing or empty folder gives an empty list, and the loop below would then pass without
  // checking anything. The lower bound turns a wrong source path into a failure.
  ASSERT_GE(files.size(), 4);
  for (const QString& path : files) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The property takes raw bytes, valid or not, so an input the reader refuses can still satisfy
    // it.
    EXPECT_TRUE(regsim::fuzz::exercise_holds(file.readAll())) << path.toStdString();
  }
  // The seeds hold a file read and one refused, or they would try little.
  QFile example(root.filePath("corpus/exercise/inercyjny_pid.json"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  EXPECT_TRUE(read_exercise(example.readAll()).exercise);
}

}  // namespace
