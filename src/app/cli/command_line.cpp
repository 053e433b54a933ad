/*
 * Turns the argument list into one CommandLine value that says what to do, or refuses with a
 * Polish message. parse() declares the options, lets Qt split the arguments, settles help and
 * version, and then branches to grading, identification, a batch run or the window. Each branch
 * checks which options may stand together before it copies values, and works on names and values
 * without opening the files they name. The helpers report trouble in two ways: read_batch returns
 * a text that is empty on success, while read_identify and read_grade return a finished
 * CommandLine, made by refuse() when something is wrong. The option tables at the top are shared
 * by these checks, so a new option has to be declared in add_options and placed in the tables that
 * apply to it.
 */
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "files/exercise_key.h"
#include "cli/model_request.h"
#include "text/number_text.h"
#include "files/text_excerpt.h"

#ifndef REGSIM_VERSION
// Stands in when the build defines no version, so that version_text() still compiles and gives
// "regsim ?".
#define REGSIM_VERSION "?"
#endif

namespace {

// Options of the batch runs; none of them means anything to the window.
const QStringList batch_only{"steps", "duration", "output", "set",      "figures", "sweep",   "log-sweep",
                             "table", "threads",  "analysis", "tune", "settling", "lambda", "plot", "report"};
// Options that take one value and may be given once.
const QStringList single_valued{"batch",    "steps",    "duration", "output", "table",  "threads", "identify",
                                "tune",     "settling", "lambda",   "grade",  "plot",   "report",  "reports"};

// The third field names the option's value, and its presence is what makes Qt take the next
// argument as that value; figures, analysis, help and version have none and are plain flags. The
// names are looked up again as bare strings by the checks below, so a renamed option must be
// renamed there and in the tables too.
void add_options(QCommandLineParser& parser) {
  parser.addOption({{"h", "help"}, "Pomoc."});
  parser.addOption({{"v", "version"}, "Wersja."});
  parser.addOption({"batch", "Przebieg bez okna.", "ĆWICZENIE.json"});
  parser.addOption({"steps", "Liczba kroków.", "N"});
  parser.addOption({"duration", "Czas przebiegu.", "T"});
  parser.addOption({"output", "Plik przebiegu.", "PRZEBIEG.csv"});
  parser.addOption({"set", "Zmiana ustawienia.", "KLUCZ=WARTOŚĆ"});
  parser.addOption({"figures", "Wskaźniki jakości."});
  parser.addOption({"sweep", "Przegląd liniowy.", "KLUCZ=OD:DO:ILE"});
  parser.addOption({"log-sweep", "Przegląd geometryczny.", "KLUCZ=OD:DO:ILE"});
  parser.addOption({"table", "Tabela wyników.", "WYNIKI.csv"});
  parser.addOption({"threads", "Liczba wątków.", "N"});
  parser.addOption({"identify", "Identyfikacja ze skoku.", "PRZEBIEG.csv"});
  parser.addOption({"grade", "Ocena rozwiązań zadania.", "ZADANIE.json"});
  parser.addOption({"plot", "Wykres przebiegu.", "WYKRES.png"});
  parser.addOption({"report", "Raport PDF.", "RAPORT.pdf"});
  parser.addOption({"reports", "Raporty PDF rozwiązań.", "FOLDER"});
  parser.addOption({"analysis", "Wskaźniki zakładki „Analiza”."});
  parser.addOption({"tune", "Dobór nastaw.", "METODA"});
  parser.addOption({"settling", "Czas regulacji.", "T"});
  parser.addOption({"lambda", "Stała czasowa reguły Lambda.", "L"});
  // Qt's own options for the window (QGuiApplication and QApplication take
  // them out of the arguments themselves).
  for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                           "qwindowicon", "qwindowtitle", "display", "geometry", "style", "stylesheet", "session"}) {
    // The value name "x" makes the parser swallow the argument that follows. Without it, in
    // `-platform offscreen` the word offscreen would be left over as a positional argument and
    // taken for a file to open.
    QCommandLineOption option(name, {}, "x");
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
    // These are flags, so the argument after one of them stays positional: in `-sync run.csv` the
    // file is still seen.
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

// Qt reports unknown names without their dashes, so they are put back: "x" becomes "-x" and
// "stepz" becomes "--stepz", also when the user typed a single dash before the word.
QString dashed(const QString& name) { return (name.size() == 1 ? "-" : "--") + name; }

QString parse_failure(const QCommandLineParser& parser) {
  // Must come before the search for quotes: Qt's text for an unknown option quotes its name as
  // well, and would otherwise be reported as a missing value. When several names are unknown, the
  // first is reported.
  if (!parser.unknownOptionNames().isEmpty()) {
    return QString("Nieznana opcja: %1.").arg(dashed(parser.unknownOptionNames().first()));
  }
  // Qt's text names the option in quotes ("Missing value after '--steps'.").
  const QRegularExpressionMatch quoted = QRegularExpression("'([^']*)'").match(parser.errorText());
  // The captured text already carries its dashes, so it does not go through dashed().
  if (quoted.hasMatch()) return QString("Brak wartości po opcji %1.").arg(quoted.captured(1));
  return "Błędne argumenty.";
}

// Starts from a fresh CommandLine, so nothing read before the error was found reaches the caller:
// apart from the action and the message, the fields keep their defaults.
CommandLine refuse(const QString& error) {
  CommandLine command;
  command.action = CommandLine::Action::Refuse;
  command.error = error + "\nPomoc: regsim --help";
  return command;
}

// The checks that need no file: which options go together, and the form of
// their values.
QString read_batch(const QCommandLineParser& parser, BatchOptions& batch) {
  // Values are stored as they are checked, so after an error `batch` may be half filled; parse()
  // then drops it by returning refuse().
  batch.exercise = parser.value("batch");
  if (!parser.positionalArguments().isEmpty()) {
    return QString("Przy --batch nie podaje się pliku do otwarcia („%1”).").arg(parser.positionalArguments().first());
  }
  // The analysis and most tuning rules read the loop, not a run of it.
  const bool model_request = is_model_request(parser);
  const bool both = parser.isSet("steps") && parser.isSet("duration");
  const bool neither = !parser.isSet("steps") && !parser.isSet("duration");
  // Both lengths together are refused even for a model request; giving neither is accepted for a
  // model request alone.
  if (both || (neither && !model_request)) return "Podaj albo --steps N, albo --duration T.";
  if (parser.isSet("steps")) {
    bool whole = false;
    const long long steps = parser.value("steps").toLongLong(&whole);
    // `whole` is false for text such as "1.5" or "abc" and for a number too large for long long.
    // Zero passes: the run then holds just its starting sample.
    if (!whole || steps < 0) return QString("--steps: oczekiwano liczby całkowitej ≥ 0 (jest „%1”).").arg(parser.value("steps"));
    batch.steps = steps;
  } else if (parser.isSet("duration")) {
    const auto duration = regsim::parse_field_number(parser.value("duration").toStdString());
    if (!duration || *duration < 0) return QString("--duration: oczekiwano liczby ≥ 0 (jest „%1”).").arg(parser.value("duration"));
    batch.duration = *duration;
  }
  for (const QString& set : parser.values("set")) {
    const qsizetype eq = set.indexOf('=');
    // Covers two cases at once: -1 when there is no '=' and 0 when the key before it is empty.
    if (eq <= 0) return QString("--set: oczekiwano KLUCZ=WARTOŚĆ (jest „%1”).").arg(set);
    if (!find_exercise_key(set.left(eq))) return QString("--set: nieznany klucz „%1”.").arg(text_excerpt(set.left(eq)));
    // Splits at the first '=', so a value may contain further ones: "plant.a=0.01" has eq = 7 and
    // gives "plant.a" and "0.01". The value is not examined here and may be empty. A key given
    // twice is kept twice, in the order typed.
    batch.sets.emplace_back(set.left(eq), set.mid(eq + 1));
  }
  // A model request leaves here with its length and --set values already read; its remaining
  // options are for read_model_request to judge, as none of the checks below run for it.
  if (model_request) return read_model_request(parser, batch);
  // Linear sweeps are collected before geometric ones, whatever the order typed: `--log-sweep
  // A=... --sweep B=...` is stored as B, A.
  for (const bool log : {false, true}) {
    for (const QString& text : parser.values(log ? "log-sweep" : "sweep")) {
      SweepAxis axis;
      const QString reason = axis.parse(text, log);
      if (!reason.isEmpty()) return reason + ".";
      for (const SweepAxis& other : batch.sweeps) {
        // The list holds both kinds by now, so a key swept once by --sweep and once by --log-sweep
        // is caught too. The new axis is added after this loop, or it would match itself.
        if (other.key == axis.key) return QString("Klucz „%1” przeglądany więcej niż raz.").arg(axis.key->dotted());
      }
      batch.sweeps.push_back(axis);
    }
  }
  for (const char* option : {"output", "table", "plot", "report"}) {
    // An empty name used to run the whole length and write nothing.
    if (parser.isSet(option) && parser.value(option).isEmpty()) return QString("--%1: pusta nazwa pliku.").arg(option);
  }
  // From here on an empty name means that the option was not given, since empty names were refused
  // just above; draws() relies on this.
  batch.output = parser.value("output");
  batch.figures = parser.isSet("figures");
  batch.table = parser.value("table");
  batch.plot = parser.value("plot");
  batch.report = parser.value("report");
  const bool pictures = parser.isSet("plot") || parser.isSet("report");
  // --table is refused here even without a sweep, where it would otherwise be accepted for a
  // single run.
  if (pictures && (!batch.sweeps.empty() || parser.isSet("table"))) {
    return "--plot i --report rysują jeden przebieg: nie łączą się z --table ani z przeglądem.";
  }
  if (batch.sweeps.empty()) {
    if (parser.isSet("threads")) return "--threads działa tylko z --sweep albo --log-sweep.";
    // One run's figures as a table: the sweep's columns, one row.
    if (parser.isSet("table") && (parser.isSet("output") || batch.figures)) {
      return "--table nie łączy się z --output i --figures: wskaźniki przebiegu trafiają do tabeli.";
    }
    return {};
  }
  if (!parser.isSet("table")) return "Przegląd (--sweep, --log-sweep) wymaga --table WYNIKI.csv.";
  if (parser.isSet("output") || batch.figures) {
    return "--output i --figures nie łączą się z przeglądem: wyniki każdego przebiegu trafiają do --table.";
  }
  if (parser.isSet("threads")) {
    bool whole = false;
    const uint threads = parser.value("threads").toUInt(&whole);
    // toUInt also fails on a negative or fractional number. The upper bound comes from
    // kMostThreads, but help_text() spells it out as 256, so the two must be changed together.
    if (!whole || threads < 1 || threads > BatchOptions::kMostThreads) {
      return QString("--threads: oczekiwano liczby całkowitej od 1 do %1 (jest „%2”).")
          .arg(BatchOptions::kMostThreads)
          .arg(parser.value("threads"));
    }
    // Reached only when --threads was given; otherwise the default set in BatchOptions stands.
    batch.threads = threads;
  }
  return {};
}

// `--identify` reads one run file and nothing else.
CommandLine read_identify(const QCommandLineParser& parser) {
  if (parser.isSet("batch")) return refuse("--identify nie łączy się z --batch.");
  if (parser.isSet("reports")) return refuse("Opcja --reports działa tylko z --grade.");
  // The option named is the first one set in the order of the table, not in the order typed.
  for (const QString& name : batch_only) {
    if (parser.isSet(name)) return refuse(QString("Opcja --%1 działa tylko z --batch.").arg(name));
  }
  if (!parser.positionalArguments().isEmpty()) {
    return refuse(QString("Przy --identify nie podaje się pliku do otwarcia („%1”).")
                      .arg(parser.positionalArguments().first()));
  }
  CommandLine command;
  command.action = CommandLine::Action::Identify;
  command.identify = parser.value("identify");
  return command;
}

// `--grade` takes the task, the solutions as file or folder arguments and
// the table to write; nothing of a batch run.
CommandLine read_grade(const QCommandLineParser& parser) {
  if (parser.isSet("batch")) return refuse("--grade nie łączy się z --batch.");
  for (const QString& name : batch_only) {
    // --output belongs to the batch options but is let through, because grading writes its table
    // of marks there.
    if (name != "output" && parser.isSet(name)) return refuse(QString("Opcja --%1 nie działa z --grade.").arg(name));
  }
  if (parser.positionalArguments().isEmpty()) return refuse("Przy --grade podaje się pliki lub foldery rozwiązań.");
  if (!parser.isSet("output") || parser.value("output").isEmpty()) {
    return refuse("Przy --grade podaje się plik ocen: --output OCENY.csv.");
  }
  // An empty folder name later means "no reports", so `--reports=` has to be stopped here or it
  // would silently produce none.
  if (parser.isSet("reports") && parser.value("reports").isEmpty()) return refuse("--reports: pusta nazwa folderu.");
  CommandLine command;
  command.action = CommandLine::Action::Grade;
  command.grade_task = parser.value("grade");
  // Kept as typed; folders are expanded into their *.json files later, by run_grade.
  command.grade_inputs = parser.positionalArguments();
  command.grade_output = parser.value("output");
  command.grade_reports = parser.value("reports");
  return command;
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
  QCommandLineParser parser;
  // Makes `-platform` one long option; by default Qt would read it as the separate short options
  // p, l, a and so on.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  add_options(parser);
  // parse() hands errors back, whereas Qt's process() would print them and end the program itself.
  if (!parser.parse(arguments)) return refuse(parse_failure(parser));
  CommandLine command;
  // Help and version come before the checks of combinations, so `--help --steps 5` still prints
  // the help. An unknown option has been refused by then, even beside --help.
  if (parser.isSet("help")) {
    command.action = Action::Help;
    return command;
  }
  if (parser.isSet("version")) {
    command.action = Action::Version;
    return command;
  }
  for (const QString& name : single_valued) {
    // Qt's value() would quietly take the last of several values, so a repeat is refused. --set
    // and the sweeps are left out of the table because they may be repeated.
    if (parser.values(name).size() > 1) return refuse(QString("Opcja --%1 podana więcej niż raz.").arg(name));
  }
  if (parser.isSet("identify")) return read_identify(parser);
  if (parser.isSet("grade")) return read_grade(parser);
  // Both modes have had their turn above, so --reports here has no --grade to belong to.
  if (parser.isSet("reports")) return refuse("Opcja --reports działa tylko z --grade.");
  if (!parser.isSet("batch")) {
    for (const QString& name : batch_only) {
      if (parser.isSet(name)) return refuse(QString("Opcja --%1 działa tylko z --batch.").arg(name));
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return refuse(QString("Można otworzyć tylko jeden plik (podano %1).").arg(files.size()));
    // value(0) gives an empty string when no file was named, and the action keeps its default,
    // Window.
    command.file = files.value(0);
    return command;
  }
  const QString error = read_batch(parser, command.batch);
  if (!error.isEmpty()) return refuse(error);
  command.action = Action::Batch;
  return command;
}

// False for the window as well: it answers for command-line drawing alone, so a caller must test
// for Action::Window separately.
bool CommandLine::draws() const {
  if (action == Action::Batch) return !batch.plot.isEmpty() || !batch.report.isEmpty();
  return action == Action::Grade && !grade_reports.isEmpty();
}

QString CommandLine::version_text() { return QString("regsim %1").arg(REGSIM_VERSION); }

QString CommandLine::help_text() {
  QStringList keys;
  // The list of keys is built from exercise_keys(), so a new setting shows up in the help by
  // itself. The options are written out by hand below and must be kept in step with add_options.
  // The key list replaces %1, so a literal percent sign followed by a digit must not be added to
  // the text.
  for (const ExerciseKey& key : exercise_keys()) keys << key.dotted();
  return QString(
             "Użycie:\n"
             "  regsim [PLIK]\n"
             "  regsim --batch ĆWICZENIE.json (--steps N | --duration T) [--output PRZEBIEG.csv]\n"
             "         [--set KLUCZ=WARTOŚĆ]... [--figures] [--plot WYKRES.png|svg|pdf] [--report RAPORT.pdf]\n"
             "  regsim --batch ĆWICZENIE.json (--steps N | --duration T) --sweep KLUCZ=OD:DO:ILE [--sweep ...]\n"
             "         [--log-sweep KLUCZ=OD:DO:ILE]... --table WYNIKI.csv [--threads N]\n"
             "  regsim --batch ĆWICZENIE.json --analysis [--set KLUCZ=WARTOŚĆ]...\n"
             "  regsim --batch ĆWICZENIE.json --tune METODA [--settling T] [--lambda L] [--set KLUCZ=WARTOŚĆ]...\n"
             "  regsim --identify PRZEBIEG.csv\n"
             "  regsim --grade ZADANIE.json PLIK_LUB_FOLDER... --output OCENY.csv [--reports FOLDER]\n"
             "\n"
             "Symulator jednopętlowego układu regulacji. Bez opcji otwiera okno; PLIK, plik przebiegu (CSV)\n"
             "albo ćwiczenie (JSON), rozpoznany po treści, zostaje w nim wczytany.\n"
             "\n"
             "Opcje:\n"
             "  -h, --help                 Wyświetla tę pomoc.\n"
             "  -v, --version              Wyświetla wersję programu.\n"
             "  --batch ĆWICZENIE.json     Przebieg bez okna (nie potrzebuje ekranu): obwód zbudowany od stanu\n"
             "                             spoczynku z ustawień ćwiczenia, jak po „Zastosuj regulator” i „Start”.\n"
             "  --steps N                  Zapisuje próbkę startową i N kolejnych kroków.\n"
             "  --duration T               Wykonuje kroki, aż czas ostatniej próbki osiągnie T sekund.\n"
             "  --output PRZEBIEG.csv      Zapisuje próbki z okna czasu, tak jak „Zapisz CSV”.\n"
             "  --set KLUCZ=WARTOŚĆ        Zmienia jedno ustawienie ćwiczenia (np. --set plant.a=0.01,\n"
             "                             --set disturbance.seed=7); można podać wiele razy.\n"
             "  --figures                  Wypisuje „Wskaźniki jakości” z końca przebiegu, jeden w wierszu.\n"
             "  --plot WYKRES.png          Zapisuje wykres przebiegu tak jak „Eksportuj wykres” (PNG, SVG lub PDF\n"
             "                             według rozszerzenia), z tytułem wymieniającym ustawienia inne niż\n"
             "                             domyślne; nie potrzebuje ekranu.\n"
             "  --report RAPORT.pdf        Zapisuje raport z ćwiczenia (PDF, A4): zadanie i autor, ustawienia,\n"
             "                             wykres, wskaźniki jakości, analiza i, przy zadaniu, kryteria z punktami.\n"
             "  --sweep KLUCZ=OD:DO:ILE    Przegląd: ILE (≥ 2) wartości od OD do DO w równych odstępach;\n"
             "                             każde połączenie wartości to osobny przebieg od stanu spoczynku.\n"
             "  --log-sweep KLUCZ=OD:DO:ILE  Jak --sweep, ale wartości w postępie geometrycznym.\n"
             "  --table WYNIKI.csv         Wyniki przeglądu: wiersz na przebieg (pierwszy przeglądany klucz\n"
             "                             zmienia się najwolniej) z wartościami kluczy, ρ i werdyktem\n"
             "                             z zakładki „Analiza” oraz wskaźnikami jakości.\n"
             "  --threads N                Liczba wątków przeglądu, od 1 do 256 (domyślnie jeden na procesor).\n"
             "  --analysis                 Wypisuje wskaźniki zakładki „Analiza” dla pętli ćwiczenia, jeden w wierszu.\n"
             "  --tune METODA              Dobiera nastawy: poles (lokowanie biegunów), zn (Ziegler–Nichols), relay\n"
             "                             (eksperyment przekaźnikowy na przebiegu --steps/--duration), simc, amigo,\n"
             "                             lambda; wypisuje model albo Ku i Tu oraz wiersz na wariant.\n"
             "  --settling T               Czas regulacji dla --tune poles (domyślnie 5 s).\n"
             "  --lambda L                 Stała czasowa λ dla --tune lambda (domyślnie max(L, T) modelu).\n"
             "  --identify PRZEBIEG.csv    Dopasowuje model K·e^(−L·s)/(T·s + 1) do skoku u w pętli otwartej\n"
             "                             (pierwsza zmiana u i próbki po niej) i wypisuje K, T, L oraz błąd RMS.\n"
             "  --grade ZADANIE.json       Ocenia pliki rozwiązań (folder: każdy *.json w nim) według kryteriów\n"
             "                             zadania; tabela ocen trafia do --output.\n"
             "  --reports FOLDER           Z --grade: raport PDF każdego rozwiązania w folderze FOLDER, nazwany jak\n"
             "                             plik rozwiązania (jan.json → jan.pdf); plik nieoceniony dostaje raport\n"
             "                             z powodem.\n"
             "\n"
             "Klucze: %1.\n"
             "\n"
             "Kody wyjścia: 0 – sukces; 1 – nie udało się zapisać wyniku; 2 – błędne argumenty lub ćwiczenie\n"
             "albo symulacja zatrzymana błędem obiektu.\n")
      .arg(keys.join(", "));
}
