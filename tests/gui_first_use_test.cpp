// What a first-time user meets in the first minutes: numbers typed the
// Polish way, fields that cannot be read, the keyboard of a fresh window, a
// preset over typed values, a run protocol, and what the status line says.
#include <QAccessible>
#include <QDir>
#include <QMainWindow>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <bit>
#include <deque>
#include <set>

#include "analysis/analysis_tab.h"
#include "analysis/bode_plot.h"
#include "gui_fixture.h"
#include "window/loop_quality_monitor.h"
#include "sim/model_presets.h"
#include "analysis/pole_map.h"
#include "window/quality_figures_frame.h"

namespace {

// Drives the application's window the way a newcomer would and checks what comes back: the status
// line, the frames of fields, the keyboard focus, the recorded samples and the loop that was
// built. Each test types, chooses and clicks through helpers of the base fixture; a typed value
// stays mere text until a button, a preset or a tick reads it. Runs advance either by hand, with
// the tick timer stopped so that sample counts are exact, or by the real timer, with a wait for
// the awaited state. The parameterised fixtures build on the same base, and their cases receive
// the window as an argument, because the cases exist before any window does.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

class FirstUse : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Several tests ask QApplication for its focus widget, which is null while no window of the
    // application is active.
    root->activateWindow();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no focus check runs against
    // an inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  }

  // The list is kept by hand, so a new numeric field is covered only once it is added here. The
  // blanks after "a:" and its neighbours belong to the label that is looked up. The settling time
  // is taken from the analysis tab directly instead of by label.
  QList<ParamField*> every_field() const {
    return {&param(gui, "a:    "),     &param(gui, "b:    "),          &param(gui, "c:    "),
            &param(gui, "k:    "),     &param(gui, "Kp:"),              &param(gui, "Ki:"),
            &param(gui, "Kd:"),        &param(gui, "u_min:"),           &param(gui, "u_max:"),
            &param(gui, "x_min:"),     &param(gui, "x_max:"),           &param(gui, "Baza:"),
            &param(gui, "Amplituda:"), &param(gui, "Częstotliwość:"),   &param(gui, "dt [s]:"),
            &param(gui, "Okno [s]:"),  &param(gui, "Amplituda zakłócenia:"), &param(gui, "Czas symulacji [s]:"),
            &analysis_of(gui)->settling_time};
  }

  // Pixels of the field's own picture that are clearly red: its frame.
  static int red_pixels(QWidget* w) {
    // The picture is in device pixels, so a count depends on the screen's scale. Compare it only
    // with another count taken from the same field in the same run.
    const QImage image = w->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The comparison yields 0 or 1 and is added as such. A pixel of (200, 30, 30) counts; a
        // pale (255, 128, 128) does not, so blended edges are left out.
        red += c.red() > 170 && c.green() < 60 && c.blue() < 60;
      }
    }
    return red;
  }

  // Ticks by hand: the timer armed by Start or a tick is stopped again.
  void ticks(int n) {
    tick_timer_of(gui).stop();
    for (int i = 0; i < n; ++i) {
      gui->driver()._step();
      tick_timer_of(gui).stop();
    }
  }

  // Throws std::bad_variant_access if the loop holds the two-position controller, which fails the
  // calling test. Call it anew after every apply, as the loop may have been rebuilt.
  const regsim::PIDController& pid() const { return std::get<regsim::PIDController>(loop_of(gui).controller); }
};

// ---- decimal comma and unreadable text ------------------------------------------

// Today's run files write decimal commas, and so do Polish users.
TEST_F(FirstUse, EveryFieldReadsADecimalComma) {
  for (ParamField* field : every_field()) {
    type_into(*field, "2,5");
    // 2.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(field->read(), 2.5) << field->label.toStdString();
    EXPECT_FALSE(field->unreadable_shown()) << field->label.toStdString();
  }
  // Successful reads leave no note behind, even after all the fields were read in turn.
  EXPECT_EQ(status(), "");

  // The second half follows the text into the loop. The fields still hold "2,5" from above, so
  // u_min is 2.5 as well and the new u_max of 7.5 lies above it.
  type_into(field(gui, "Kp:"), "2,5");
  type_into(field(gui, "u_max:"), "7,5");
  type_into(field(gui, "dt [s]:"), "0,01");
  // A comma together with an exponent: "1,5e-3" must read as 0.0015.
  type_into(field(gui, "c:    "), "1,5e-3");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(pid().kp, 2.5);
  EXPECT_EQ(pid().u_max, 7.5);
  EXPECT_EQ(loop_of(gui).dt, 0.01);
  // The plant parameters are stored in the order a, b, c, k, so index 2 is c. It arrives through
  // the regulator button, which takes the plant fields along.
  EXPECT_EQ(loop_of(gui).params[2], 0.0015);
}

// A fallback used to be silent while the field showed the text; now the
// field is framed in red until its text changes, and the status line says it.
TEST_F(FirstUse, UnreadableTextIsFramedAndNamedUntilItChanges) {
  // The count before the error is the baseline, so red that the style itself may draw does not
  // matter.
  const int plain = red_pixels(field(gui, "Kp:"));
  type_into(field(gui, "Kp:"), "abc");
  click(button(gui, "Zastosuj regulator"));
  // The text is replaced by the field's default, 1.0, and the controller is still built.
  EXPECT_EQ(pid().kp, 1.0);
  EXPECT_EQ(status(), "Pole „Kp:”: „abc” nie jest liczbą — użyto wartości domyślnej 1.0");
  EXPECT_TRUE(marked_unreadable(field(gui, "Kp:")));
  EXPECT_GT(red_pixels(field(gui, "Kp:")), plain + 20) << "a red frame";

  // No button is pressed before the next three checks: the edit alone has to remove both the frame
  // and the note, ahead of any new reading.
  type_into(field(gui, "Kp:"), "2");
  EXPECT_FALSE(marked_unreadable(field(gui, "Kp:")));
  EXPECT_EQ(red_pixels(field(gui, "Kp:")), plain);
  EXPECT_EQ(status(), "") << "the note went with its text";
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(pid().kp, 2.0);
}

// A field read at every tick tells of its fallback once, not fifty times a
// second over every other message.
TEST_F(FirstUse, FallbackDuringARunIsToldOnce) {
  slow_ticks();
  type_into(field(gui, "Amplituda:"), "jeden");
  // With the sinusoidal setpoint the amplitude is read again at each tick, which is what could
  // repeat the note.
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  click(button(gui, "Start"));
  EXPECT_TRUE(status().contains("Pole „Amplituda:”: „jeden” nie jest liczbą — użyto wartości domyślnej 1.0"))
      << status().toStdString();
  EXPECT_TRUE(marked_unreadable(field(gui, "Amplituda:")));
  // A foreign message serves as the probe. If one of the three ticks repeated the note, it would
  // overwrite this text.
  root->statusBar()->showMessage("inny komunikat");
  ticks(3);
  EXPECT_EQ(status(), "inny komunikat");
}

// The plant messages keep their standard-output lines and also reach the
// status line, in the same words.
struct MessageCase {
  // Becomes the test's suffix, so it has to stay unique and use only ASCII letters, digits and
  // underscores.
  const char* name;
  // Gets the window as an argument, since GoogleTest builds the cases before the fixture. For the
  // same reason the actions call helpers through the class name.
  std::function<void(GuiTest&, ControlSystemGUI&)> act;
  // The complete output, compared for equality: a single extra line printed during the action
  // fails the case.
  const char* stdout_lines;
  // Each text must occur somewhere in the status line, so several messages may share it in
  // whatever order.
  QStringList on_status_line;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures; without it
// the struct would appear as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class PlantMessages : public FirstUse, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(PlantMessages, ReachStandardOutputAndStatusLine) {
  // Only one capture may be active at a time, so every CaptureStdout needs its GetCapturedStdout
  // before the next one starts.
  testing::internal::CaptureStdout();
  GetParam().act(*this, *gui);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().stdout_lines);
  for (const QString& text : GetParam().on_status_line) {
    EXPECT_TRUE(status().contains(text)) << status().toStdString() << "\n lacks " << text.toStdString();
  }
}

// Standard output puts a word such as "Sukces" or "Model" before each message, and the status line
// carries the message without it. Choosing a preset applies it at once and gives one line. The
// button with no preset selected first says that the model is not from the list; then comes the
// success, or, for the unreadable b, the error in its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantMessages,
    ::testing::Values(
        MessageCase{"preset", [](GuiTest&, ControlSystemGUI& g) { GuiTest::choose(list(&g, "Typ obiektu:"), "Oscylacyjny 1"); },
                    "Sukces Ustawiono model: a=0.9, b=1.0, c=1.0, k=1.0\n",
                    {"Ustawiono model: a=0.9, b=1.0, c=1.0, k=1.0"}},
        MessageCase{"no_preset",
                    [](GuiTest&, ControlSystemGUI& g) {
                      // Only c is typed, so the expected a=0.0, b=1.0 and k=1.0 are the values a
                      // fresh window starts with.
                      GuiTest::type_into(field(&g, "c:    "), "2,5");
                      GuiTest::click(button(&g, "Zastosuj parametry"));
                    },
                    "Model Model nie z listy\nSukces Ustawiono model: a=0.0, b=1.0, c=2.5, k=1.0\n",
                    {"Model nie z listy", "Ustawiono model: a=0.0, b=1.0, c=2.5, k=1.0"}},
        MessageCase{"unreadable_field",
                    [](GuiTest&, ControlSystemGUI& g) {
                      GuiTest::type_into(field(&g, "b:    "), "abc");
                      GuiTest::click(button(&g, "Zastosuj parametry"));
                    },
                    "Model Model nie z listy\nBłąd Nie udało się ustawić parametrów modelu: pole b nie zawiera "
                    "liczby („abc”), użyto wartości domyślnej 1.0\n",
                    {"Model nie z listy", "Nie udało się ustawić parametrów modelu: pole b nie zawiera liczby "
                                          "(„abc”), użyto wartości domyślnej 1.0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirstUse, UnreadablePlantFieldIsFramedToo) {
  type_into(field(gui, "b:    "), "abc");
  // The capture only keeps the expected message out of the test log; its text is checked by the
  // cases above.
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(marked_unreadable(field(gui, "b:    ")));
  // The mark belongs to the one field whose text failed, although the button reads its neighbours
  // too.
  EXPECT_FALSE(marked_unreadable(field(gui, "a:    ")));
}

// ---- the keyboard of a fresh window ---------------------------------------------

// Space on a fresh window once typed a blank into "Typ:", and " PID" then
// built the two-position controller.
TEST_F(FirstUse, FreshWindowHasTheKeyboardOnStart) {
  // Nothing has been clicked or focused yet, so this is the focus the window chose for itself.
  EXPECT_EQ(QApplication::focusWidget(), button(gui, "Start"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // Stopping the timer does not end the run: the running flag is kept apart from it, so the next
  // check still holds.
  tick_timer_of(gui).stop();
  EXPECT_TRUE(is_running(gui));
  // The blank went to the button and not into the editable list, whose text must stay exactly
  // "PID" to build that controller.
  EXPECT_EQ(list(gui, "Typ:")->currentText(), "PID");
}

// A clicked button leaves the keyboard where it was, so Space after it still
// means Start/Pauza; Tab still reaches every button.
TEST_F(FirstUse, ButtonsTakeTheKeyboardOnlyFromTab) {
  // Covers every push button found below the window's main widget, so a new button has to be given
  // this policy too. Qt's usual default for push buttons also takes focus on a click.
  for (QPushButton* button : gui->findChildren<QPushButton*>()) {
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << button->text().toStdString();
  }
  slow_ticks();
  // setFocus works whatever the focus policy is, so the test can begin from a known place.
  button(gui, "Start")->setFocus();
  click(button(gui, "Zastosuj regulator"));
  click(button(gui, "Reset"));
  EXPECT_EQ(QApplication::focusWidget(), button(gui, "Start"))
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->accessibleName().toStdString();
  // The key goes to whichever widget has the focus, so the check proves that the two clicks did
  // not move it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(is_running(gui));
  // Pauza must directly follow Start in the tab order.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button(gui, "Pauza"));
}

// Under X11 key bindings a line edit claims Ctrl+E (end of line) and Space
// before any shortcut sees them, read-only or not; the offscreen platform's
// bindings claim neither. This claims them for the field as X11 does.
class ClaimsKeysAsUnderX11 : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Qt sends ShortcutOverride to the focus widget before it looks for a shortcut. If the event is
  // accepted, the key is delivered as ordinary input and no shortcut fires. Returning true also
  // keeps the event from the field and from filters installed on it earlier, because the latest
  // filter runs first.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // The first test compares the modifiers as well, so Ctrl+E matches and Ctrl+Shift+E does
      // not. The second looks at the key alone and takes Space with whatever modifiers.
      if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_E) || key->key() == Qt::Key_Space) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// A read-only field takes no text: the window's keys work there as anywhere.
struct ReadOnlyCase {
  const char* name;
  // A function and not a pointer, because the widget does not exist yet when the cases are built.
  std::function<QLineEdit*(ControlSystemGUI&)> field;
  // Index of the tab the field needs on top; a widget on a hidden page cannot hold the focus.
  int tab;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyFields : public FirstUse, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyFields, LeaveShortcutsToTheWindow) {
  // Must come before setFocus, or the field on the analysis page would stay without the keyboard
  // and the assertion below would stop the test.
  tabs_of(gui)->setCurrentIndex(GetParam().tab);
  QLineEdit* field = GetParam().field(*gui);
  ASSERT_TRUE(field->isReadOnly());
  slow_ticks();
  // The field is the filter's parent and deletes it, so nothing has to be removed at the end.
  field->installEventFilter(new ClaimsKeysAsUnderX11(field));
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
  // Exactly one dialog: the key has to reach the shortcut, and not twice.
  EXPECT_EQ(export_dialogs, 1) << "Ctrl+E";
  // Sent to the same read-only field, which still has the keyboard after the export; Space must
  // start the run from there.
  QTest::keyClick(field, Qt::Key_Space);
  tick_timer_of(gui).stop();
  EXPECT_TRUE(is_running(gui)) << "Space";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReadOnlyFields,
    ::testing::Values(ReadOnlyCase{"time_readout", [](ControlSystemGUI& g) { return field(&g, "t:"); }, 0},
                      ReadOnlyCase{"cursor_difference", [](ControlSystemGUI& g) { return field(&g, "Δwartość"); }, 0},
                      ReadOnlyCase{"quality_figure",
                                   [](ControlSystemGUI& g) {
                                     return figures_frame_of(&g)->field(QualityFiguresFrame::Figure::IAE);
                                   },
                                   0},
                      ReadOnlyCase{"analysis_figure", [](ControlSystemGUI& g) { return analysis_of(&g)->rho; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the read-only cases: the same filter on an editable field, where the claim
// has to be respected.
TEST_F(FirstUse, EditableFieldsKeepTheirKeys) {
  type_into(field(gui, "Kp:"), "2");
  field(gui, "Kp:")->installEventFilter(new ClaimsKeysAsUnderX11(field(gui, "Kp:")));
  QTest::keyClick(field(gui, "Kp:"), Qt::Key_E, Qt::ControlModifier);
  QTest::keyClick(field(gui, "Kp:"), Qt::Key_Space);
  EXPECT_EQ(export_dialogs, 0);
  EXPECT_FALSE(is_running(gui));
  // The trailing blank shows that Space was typed as text, while Ctrl+E neither changed the text
  // nor opened a dialog.
  EXPECT_EQ(field(gui, "Kp:")->text(), "2 ");
}

// One text for the controller list and the exact status line that applying it must leave; an empty
// string means no message at all.
struct TypeCase {
  const char* typed;
  const char* status;
};

// The quotes make the leading blank of " PID" visible in a failure.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << "'" << c.typed << "'"; }

class TypedControllerType : public FirstUse, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypedControllerType, ApplyNamesTheControllerBuilt) {
  // Types into the list's line edit, so the text need not match an item, unlike a choice from the
  // list.
  type_into(list(gui, "Typ:")->lineEdit(), QString::fromUtf8(GetParam().typed));
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(status(), QString::fromUtf8(GetParam().status));
  // Only the exact text "PID", in this case and without blanks, builds the PID controller; "pid"
  // and " PID" do not.
  EXPECT_EQ(std::holds_alternative<regsim::PIDController>(loop_of(gui).controller),
            std::string(GetParam().typed) == "PID");
}

// "Dwupozycyjny" builds the same controller as the first three texts but asks for it by name, so
// it leaves the status line empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedControllerType,
    ::testing::Values(TypeCase{"PI", "Typ „PI” nie jest „PID” — zbudowano regulator dwupozycyjny."},
                      TypeCase{"pid", "Typ „pid” nie jest „PID” — zbudowano regulator dwupozycyjny."},
                      TypeCase{" PID", "Typ „ PID” nie jest „PID” — zbudowano regulator dwupozycyjny."},
                      TypeCase{"Dwupozycyjny", ""}, TypeCase{"PID", ""}));

// ---- presets over typed values ---------------------------------------------------

TEST_F(FirstUse, PresetOverTypedValuesSaysSo) {
  // The whole note, since it also has to name the preset and tell the user which button keeps
  // typed values.
  const QString note = "Zastosowano model „Inercyjny 2”: wpisane a, b, c, k zastąpiono wartościami modelu. Własne "
                       "wartości stosuje „Zastosuj regulator”.";
  testing::internal::CaptureStdout();
  type_into(field(gui, "a:    "), "0.5");
  choose(list(gui, "Typ obiektu:"), "Inercyjny 2");
  // The status line may hold the preset's own success message as well, hence contains and not
  // equality.
  EXPECT_TRUE(status().contains(note)) << status().toStdString();
  EXPECT_EQ(field(gui, "a:    ")->text(), "0.0") << "the preset still wins, as written";

  // Values the program wrote, or typed equal to the preset's, lose nothing.
  choose(list(gui, "Typ obiektu:"), "Inercyjny 1");
  // The a, b, c and k now in the fields were written by the preset before, so no typed value is
  // lost and the note must be absent.
  EXPECT_FALSE(status().contains("zastąpiono")) << status().toStdString();
  // Typed with a comma on purpose: the value is compared as a number, so "0,9" counts as equal to
  // the preset's 0.9 although the texts differ.
  type_into(field(gui, "k:    "), "0,9");
  choose(list(gui, "Typ obiektu:"), "Inercyjny 2");
  EXPECT_FALSE(status().contains("zastąpiono")) << status().toStdString();

  // "Zastosuj parametry" with the preset selected writes over an edit too.
  type_into(field(gui, "c:    "), "7");
  // The list still stands on Inercyjny 2, so the button writes the preset again: the typed 7 gives
  // way to 1.5, with the same note as a choice from the list.
  click(button(gui, "Zastosuj parametry"));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(status().contains(note)) << status().toStdString();
  EXPECT_EQ(loop_of(gui).params[2], 1.5);
}

TEST_F(FirstUse, OwnParametersItemAppliesTheFieldsAsTheyStand) {
  QStringList items;
  for (int i = 0; i < list(gui, "Typ obiektu:")->count(); ++i) items << list(gui, "Typ obiektu:")->itemText(i);
  // One item per preset plus the entry for own parameters. The assertion also guards back() and
  // front() below against an empty list.
  ASSERT_EQ(items.size(), static_cast<qsizetype>(regsim::model_presets.size()) + 1);
  EXPECT_EQ(items.back(), "Własne parametry");
  EXPECT_EQ(items.front(), "Oscylacyjny 1");

  choose(list(gui, "Typ obiektu:"), "Całkujący 1");
  // The other three fields keep what Całkujący 1 wrote, which is why a=0.0, b=1.0 and k=1.0 are
  // expected next to the typed 3.5.
  type_into(field(gui, "c:    "), "3.5");
  testing::internal::CaptureStdout();
  choose(list(gui, "Typ obiektu:"), "Własne parametry");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sukces Ustawiono model: a=0.0, b=1.0, c=3.5, k=1.0\n");
  // The parentheses are required: without them the macro would split the braces at their commas.
  EXPECT_EQ(loop_of(gui).params, (regsim::PlantParams{0.0, 1.0, 3.5, 1.0}));
  type_into(field(gui, "c:    "), "4");
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(field(gui, "c:    ")->text(), "4") << "no preset is written back";
  EXPECT_EQ(loop_of(gui).params[2], 4.0);
}

// ---- the run protocol ----------------------------------------------------------------

// With the check box, Start does exactly what "Zastosuj regulator" then Start
// does: a new loop from the fields, the plant from rest.
TEST_F(FirstUse, StartFromRestBuildsTheLoopOfTheFields) {
  EXPECT_FALSE(check(gui, "Start od spoczynku")->isChecked());
  EXPECT_EQ(check(gui, "Start od spoczynku")->accessibleName(), "Start od spoczynku");
  type_into(field(gui, "Baza:"), "1");
  click(check(gui, "Włącz regulator"));
  type_into(field(gui, "Kp:"), "3");
  type_into(field(gui, "Ki:"), "0,5");

  // Puts the plant at 0.7 after Reset and just before Start, so the two kinds of start must
  // differ. The check box is clicked only when it is not yet as wanted, because a click toggles
  // it.
  auto run_from_state = [&](bool from_rest) {
    click(button(gui, "Reset"));
    loop_to_edit(gui).state = {0.7, 0.2};
    if (check(gui, "Start od spoczynku")->isChecked() != from_rest) click(check(gui, "Start od spoczynku"));
    click(button(gui, "Start"));
    ticks(5);
  };
  run_from_state(true);
  // The expected loop, built by hand from the typed values: Kp 3, Ki 0.5, Kd 0, output limits of
  // ±50, plant a=0, b=1, c=1, k=1 and dt 0.05. It has never run, so it is at rest.
  regsim::ControlSystem fresh(regsim::PIDController(3.0, 0.5, 0.0, -50.0, 50.0), {0.0, 1.0, 1.0, 1.0}, 0.05);
  // Start records the sample at t = 0 and a first step, and the five ticks add one each: 2 + 5 =
  // 7.
  ASSERT_EQ(series_of(gui).size(), 7u);
  // Sample 0 precedes the first step, so the comparison begins at 1, where the first call of step
  // belongs. The 1.0 passed to it is the setpoint typed into Baza.
  for (std::size_t i = 1; i < series_of(gui).size(); ++i) {
    const regsim::LoopOutput out = fresh.step(1.0, 0.0, false);
    // Comparing bits demands the very same arithmetic and would tell even 0.0 from -0.0.
    EXPECT_EQ(bits(series_of(gui).y_data()[i]), bits(out.y)) << i;
    EXPECT_EQ(bits(series_of(gui).u_data()[i]), bits(out.u)) << i;
  }
  EXPECT_EQ(pid().kp, 3.0);

  // Without it the plant goes on from where it is, with the old controller.
  type_into(field(gui, "Kp:"), "5");
  // Kp now reads 5 but nothing applies it, so the controller must still have the 3 from the run
  // before.
  run_from_state(false);
  EXPECT_EQ(pid().kp, 3.0);
  // The run set out from 0.7 and one step of 0.05 s has not carried it far, so the limit sits just
  // below that value.
  EXPECT_GT(series_of(gui).y_data()[1], 0.6);
  EXPECT_TRUE(button(gui, "Start")->toolTip().contains("Bez „Start od spoczynku” obiekt i regulator ruszają ze stanu, "
                                                    "w którym zostawił je poprzedni przebieg"))
      << button(gui, "Start")->toolTip().toStdString();
}

TEST_F(FirstUse, RunPausesItselfAtItsLength) {
  EXPECT_EQ(field(gui, "Czas symulacji [s]:")->text(), "") << "endless by default";
  EXPECT_EQ(field(gui, "Czas symulacji [s]:")->accessibleName(), "Czas symulacji [s]:");
  type_into(field(gui, "dt [s]:"), "2,5");
  type_into(field(gui, "Czas symulacji [s]:"), "10");
  type_into(field(gui, "Baza:"), "1");
  click(button(gui, "Start"));  // 0 and 2.5
  ticks(2);
  EXPECT_FALSE(is_paused(gui));
  ticks(1);
  EXPECT_TRUE(is_paused(gui));
  EXPECT_TRUE(is_running(gui));
  EXPECT_EQ(series_of(gui).t_data().back(), 10.0);
  EXPECT_EQ(status(), "Koniec przebiegu: t = 10.00 s");
  QLineEdit* iae = figures_frame_of(gui)->field(QualityFiguresFrame::Figure::IAE);
  ASSERT_TRUE(wait_until([&] { return iae->text() != "—"; }));
  const QString figure = iae->text();

  ticks(3);
  EXPECT_EQ(series_of(gui).size(), 5u) << "nothing is recorded while it stands";
  QTest::qWait(300);
  EXPECT_EQ(iae->text(), figure) << "the figures stay";

  // The run is over: Start begins a new one at t = 0 (it used to go on
  // from there, even with "Start od spoczynku" set).
  click(button(gui, "Start"));
  ticks(2);
  EXPECT_FALSE(is_paused(gui));
  EXPECT_EQ(series_of(gui).t_data(), (std::deque<double>{0.0, 2.5, 5.0, 7.5}));
}

// After a run that reached its length, Start begins a new run: the plant
// from where the old one left it, or from rest with "Start od spoczynku".
TEST_F(FirstUse, StartAfterTheRunsEndBeginsANewRunFromRestWhenAsked) {
  for (const bool from_rest : {true, false}) {
    click(button(gui, "Reset"));
    if (check(gui, "Start od spoczynku")->isChecked() != from_rest) click(check(gui, "Start od spoczynku"));
    type_into(field(gui, "Baza:"), "1");
    type_into(field(gui, "Czas symulacji [s]:"), "0,5");
    click(button(gui, "Start"));
    ticks(15);
    ASSERT_TRUE(is_paused(gui));
    const regsim::PlantState left = loop_of(gui).state;
    ASSERT_GT(left[0], 0.3);
    click(button(gui, "Start"));
    tick_timer_of(gui).stop();
    EXPECT_FALSE(is_paused(gui));
    ASSERT_EQ(series_of(gui).size(), 2u) << from_rest;
    EXPECT_EQ(series_of(gui).t_data()[1], 0.05);
    regsim::ControlSystem loop(regsim::PIDController(1.0, 0.0, 0.0, -50.0, 50.0), {0.0, 1.0, 1.0, 1.0}, 0.05);
    if (!from_rest) loop.state = left;
    EXPECT_EQ(bits(series_of(gui).y_data()[1]), bits(loop.step(1.0, 0.0, true).y)) << from_rest;
  }
}

// Reset keeps the plant, the controller's memory and the line of past
// outputs, as written; nothing on screen said so, and a student saw half of
// a 1 s dead time after it.
TEST_F(FirstUse, ResetSaysWhatStaysAndHowToStartFromRest) {
  const std::pair<bool, const char*> cases[] = {
      {false, "Reset: usunięto próbki; obiekt, regulator i opóźnienie zachowują stan. Od spoczynku zaczyna „Zastosuj "
              "regulator” lub „Start od spoczynku”."},
      {true, "Reset: usunięto próbki; następny Start zacznie od spoczynku („Start od spoczynku”)."}};
  for (const auto& [from_rest, note] : cases) {
    if (check(gui, "Start od spoczynku")->isChecked() != from_rest) click(check(gui, "Start od spoczynku"));
    click(button(gui, "Start"));
    ticks(3);
    click(button(gui, "Reset"));
    EXPECT_EQ(status(), note);
    EXPECT_TRUE(series_of(gui).empty());
  }
}

// A file loaded into a run in progress: the run goes on after its last
// sample, with the loop's own state. As written, but y jumped (0.92 → 0.05
// at t = 47) with nothing on screen saying why.
TEST_F(FirstUse, RunGoingOnAfterALoadedFileSaysWhoseStateGoesOn) {
  QTemporaryDir dir;
  const QString file = dir.filePath("przebieg.csv");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("t;y;u;e;sp\r\n46,95;0,92;1;0,08;1\r\n47,0;0,92;1;0,08;1\r\n");
  out.close();
  const QString note = "Przebieg idzie dalej od t = 47.00 s z pliku, ale ze stanem obiektu i regulatora, nie z "
                       "pliku: y może skoczyć.";
  const QString loaded = QString("Wczytano 2 próbki z pliku %1").arg(file);
  const auto load = [&] {
    open_answer = file;
    click(button(gui, "Wczytaj CSV"));
    ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  };
  slow_ticks();
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // Paused: told by the Start that resumes it.
  click(button(gui, "Pauza"));
  load();
  EXPECT_EQ(status(), loaded);
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  EXPECT_EQ(status(), note);
  ticks(1);
  EXPECT_EQ(series_of(gui).t_data().back(), 47.0 + 1000.0) << "after the file's last sample, at the dt typed";
  // Running: told with the load.
  load();
  tick_timer_of(gui).stop();
  EXPECT_EQ(status(), loaded + " · " + note);
  // No run: the next Start replaces the samples, and says nothing of them.
  click(button(gui, "Reset"));
  load();
  EXPECT_EQ(status(), loaded);
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  EXPECT_FALSE(status().contains("z pliku, ale")) << status().toStdString();
  EXPECT_EQ(series_of(gui).t_data().front(), 0.0);
}

// Pacing by the clock records many samples per tick; the run still stops at
// the first one at or after its length.
TEST_F(FirstUse, RunLengthHoldsWhenManySamplesComePerTick) {
  choose(list(gui, "Tempo:"), "Maks.");
  type_into(field(gui, "dt [s]:"), "0.001");
  type_into(field(gui, "Czas symulacji [s]:"), "0,5");
  click(button(gui, "Start"));
  // The real timer drives this run, since the number of samples per tick depends on the clock; it
  // is stopped only after the pause.
  ASSERT_TRUE(wait_until([&] { return is_paused(gui); }));
  tick_timer_of(gui).stop();
  const auto& t = series_of(gui).t_data();
  // Guards the access to the last sample but one.
  ASSERT_GE(t.size(), 3u);
  // Steps of 0.001 are not exact in binary, so the run may end at 0.5 or one step later, at 0.501.
  // Both read "0.50" in the message. The sample before must lie below 0.5, which rules out a whole
  // batch running over the end.
  EXPECT_GE(t.back(), 0.5);
  EXPECT_LT(t[t.size() - 2], 0.5);
  EXPECT_EQ(status(), "Koniec przebiegu: t = 0.50 s");
}

TEST_F(FirstUse, UnreadableRunLengthRunsEndlesslyAndSaysSo) {
  slow_ticks();
  type_into(field(gui, "Czas symulacji [s]:"), "dziesięć");
  click(button(gui, "Start"));
  ticks(5);
  EXPECT_FALSE(is_paused(gui));
  // This field's default is no number, so the note names it in words, "bez końca", where other
  // fields show 1.0.
  EXPECT_TRUE(status().contains("Pole „Czas symulacji [s]:”: „dziesięć” nie jest liczbą — użyto wartości "
                                "domyślnej (bez końca)"))
      << status().toStdString();
}

// ---- fields the setpoint does not read -------------------------------------------

QLabel* label_beside(QWidget* gui, QLineEdit* edit) {
  for (QLabel* label : gui->findChildren<QLabel*>()) {
    if (label->buddy() == edit) return label;
  }
  return nullptr;
}

// "Stała" reads the base alone: amplitude and frequency looked live while
// the default Start drew a flat line. Their labels are muted and their
// tooltips say why, while the fields stay editable; a type no waveform
// has (setpoint 0) mutes the base too.
TEST_F(FirstUse, FieldsTheSetpointDoesNotReadAreMarked) {
  struct Case {
    const char* type;
    bool base, amplitude, frequency;
    const char* tip;  // of the fields that do not apply
  };
  const Case cases[] = {{"Stała", true, false, false, "nie dotyczy wartości stałej"},
                        {"Sinusoidalna", true, true, true, ""},
                        {"Schodkowa", true, true, true, ""},
                        {"prostokąt", false, false, false, "nie dotyczy: typ „prostokąt” daje wartość zadaną 0"},
                        {"Stała", true, false, false, "nie dotyczy wartości stałej"}};
  for (const Case& c : cases) {
    type_into(list(gui, "Typ SP:")->lineEdit(), c.type);
    const std::pair<const char*, bool> fields[] = {{"Baza:", c.base}, {"Amplituda:", c.amplitude},
                                                   {"Częstotliwość:", c.frequency}};
    for (const auto& [name, applies] : fields) {
      QLineEdit* edit = field(gui, name);
      QLabel* label = label_beside(gui, edit);
      ASSERT_NE(label, nullptr) << name;
      EXPECT_EQ(label->isEnabled(), applies) << c.type << " " << name;
      EXPECT_TRUE(edit->isEnabled() && !edit->isReadOnly()) << name << " stays editable";
      // The field's tip keeps its meaning and default, with the note
      // between them when the field does not apply.
      EXPECT_TRUE(edit->toolTip().startsWith(QString(name).chopped(1))) << edit->toolTip().toStdString();
      EXPECT_TRUE(edit->toolTip().contains(" Domyślnie ")) << edit->toolTip().toStdString();
      EXPECT_EQ(edit->toolTip().contains("nie dotyczy"), !applies) << c.type << " " << name;
      if (!applies) {
        EXPECT_TRUE(edit->toolTip().contains(QString(" Uwaga: %1. Domyślnie ").arg(c.tip)))
            << edit->toolTip().toStdString();
        EXPECT_EQ(label->toolTip(), c.tip);
      }
    }
  }
}

// ---- an unstable loop is said at Start ---------------------------------------------------

TEST_F(FirstUse, StartSaysWhenTheLoopIsUnstable) {
  type_into(field(gui, "Okno [s]:"), "1e9");
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // Only the stem is searched for, so it catches every ending of the Polish word.
  EXPECT_FALSE(status().contains("niestabiln")) << status().toStdString();
  click(button(gui, "Reset"));

  // c < 0: the plant runs away by itself, open loop.
  type_into(field(gui, "c:    "), "-1");
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  testing::internal::GetCapturedStdout();
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // Taken from the analysis tab, so the message has to show ρ rounded just as the tab does.
  const QString rho = analysis_of(gui)->rho->text();
  EXPECT_EQ(status(), "Analiza: pętla jest niestabilna (ρ = " + rho + "): wyjście będzie rosło bez ograniczeń.");
  click(button(gui, "Reset"));

  // From rest: the loop the fields describe, before it is built.
  type_into(field(gui, "c:    "), "1");
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  testing::internal::GetCapturedStdout();
  // Typed but not applied: the verdict has to come from the loop that Start is about to build from
  // the fields.
  type_into(field(gui, "Kp:"), "500");
  click(check(gui, "Włącz regulator"));
  click(check(gui, "Start od spoczynku"));
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // Confirms that Start built the loop with the new gain, so message and tab speak of the same
  // one.
  EXPECT_EQ(pid().kp, 500.0);
  EXPECT_EQ(analysis_of(gui)->simulation_verdict->text(), "niestabilna");
  EXPECT_TRUE(status().contains("Analiza: pętla jest niestabilna (ρ = " + analysis_of(gui)->rho->text() + ")"))
      << status().toStdString();
}

// ---- small and scaled screens --------------------------------------------------------------

TEST_F(FirstUse, FirstSizeFitsTheScreen) {
  // Each side follows the screen between a least size of 1000 × 600 and a preferred 1100 × 700.
  EXPECT_EQ(ControlSystemGUI::initial_size({1920, 1080}), QSize(1100, 700));
  // QT_SCALE_FACTOR=1.5 on 1600 × 1000.
  EXPECT_EQ(ControlSystemGUI::initial_size({1066, 666}), QSize(1066, 666));
  EXPECT_EQ(ControlSystemGUI::initial_size({1024, 600}), QSize(1024, 600));
  // On a screen smaller than the least size, the least size wins and the window is larger than the
  // screen.
  EXPECT_EQ(ControlSystemGUI::initial_size({800, 480}), QSize(1000, 600));
}

TEST_F(FirstUse, WindowIsUsableAt1000x600) {
  // A layout's minimum larger than this would keep the resize below from taking effect.
  EXPECT_LE(root->minimumSizeHint().width(), 1000);
  EXPECT_LE(root->minimumSizeHint().height(), 600);
  root->resize(1000, 600);
  // Lets the new size pass through the layouts before any geometry is read.
  QCoreApplication::processEvents();
  ASSERT_EQ(root->size(), QSize(1000, 600));

  auto* scroller = qobject_cast<QScrollArea*>(gui->findChild<QScrollArea*>());
  ASSERT_NE(scroller, nullptr);
  // findChild returns the first scroll area it meets; this makes sure that it is the one with the
  // settings.
  ASSERT_TRUE(scroller->isAncestorOf(field(gui, "Amplituda zakłócenia:")));
  EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the settings scroll";
  EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0) << "never sideways";

  // Everything outside the settings is inside the window and shows whole.
  const QRect window = root->rect();
  for (QWidget* w : gui->findChildren<QWidget*>()) {
    // Hidden widgets have no place on the screen, and those in the scroll area may lie outside the
    // window by design.
    if (!w->isVisible() || scroller->isAncestorOf(w)) continue;
    if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)) continue;
    // The position is relative to the parent, so it is carried over to the window's coordinates
    // before the comparison.
    const QRect at(w->mapTo(root.get(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(window.contains(at)) << w->accessibleName().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      // Measures the text in the button's own font and leaves 6 pixels for its border.
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 6)
          << button->text().toStdString();
    }
  }
  // The last settings can be scrolled to.
  for (const char* last : {"Amplituda zakłócenia:", "od t [s]:"}) {
    // From the top each time: a field whose cursor already shows is not
    // scrolled to at all.
    scroller->verticalScrollBar()->setValue(0);
    scroller->ensureWidgetVisible(field(gui, last));
    QCoreApplication::processEvents();
    // Taken relative to the viewport, so contains means that the whole field shows, not just a
    // part of it.
    const QRect seen(field(gui, last)->mapTo(scroller->viewport(), QPoint(0, 0)), field(gui, last)->size());
    EXPECT_TRUE(scroller->viewport()->rect().contains(seen)) << last;
  }

  tabs_of(gui)->setCurrentIndex(1);
  // The page has just come to the front and needs its layout before its heights mean anything.
  QCoreApplication::processEvents();
  EXPECT_GE(analysis_of(gui)->pole_map->height(), 200);
  EXPECT_GE(analysis_of(gui)->bode->height(), 200);
  EXPECT_GE(plot_of(gui)->height(), 200) << "the plots keep room";
}

// The lessons added rows, and at the written size of 1100 × 700 the column
// scrolled, hiding "Tempo:", "Czas symulacji" and the disturbances. Every
// setting shows there without scrolling, whichever controller is chosen,
// with the equation picture found as the program finds it.
TEST_F(FirstUse, EverySettingShowsUnscrolledAtTheWrittenSize) {
  const QString here = QDir::currentPath();
  QDir::setCurrent(REGSIM_SOURCE_DIR);
  QMainWindow window;
  auto* shown = new ControlSystemGUI(&window);
  QDir::setCurrent(here);
  window.setCentralWidget(shown);
  window.resize(1100, 700);
  window.show();
  QCoreApplication::processEvents();
  const auto labels = shown->findChildren<QLabel*>();
  ASSERT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return !l->pixmap().isNull(); }))
      << "the picture takes its room";
  for (const char* type : {"PID", "Dwupozycyjny"}) {
    choose(list(shown, "Typ:"), type);
    QCoreApplication::processEvents();
    auto* scroller = shown->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0)
        << type << ": " << scroller->widget()->sizeHint().height() << " px in " << scroller->viewport()->height();
    for (QWidget* w : scroller->widget()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(scroller->widget())) continue;
      if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
      const QRect at(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(scroller->viewport()->rect().contains(at)) << type << ": " << w->accessibleName().toStdString();
    }
  }
}

// At the default size the analysis figures were cut mid-number.
TEST_F(FirstUse, AnalysisFiguresShowTheirWholeText) {
  testing::internal::CaptureStdout();
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  testing::internal::GetCapturedStdout();
  type_into(field(gui, "Kp:"), "5");
  // Together with the higher Kp this gives a dominant pair of complex poles, whose text with ±, ζ
  // and ωn is a long one.
  type_into(field(gui, "Kd:"), "0.05");
  click(button(gui, "Zastosuj regulator"));
  click(check(gui, "Włącz regulator"));
  tabs_of(gui)->setCurrentIndex(1);
  QCoreApplication::processEvents();
  AnalysisTab* tab = analysis_of(gui);
  // Without a complex pair the text would be shorter and the width check below would prove little.
  ASSERT_TRUE(tab->dominant_pole->text().contains("±")) << "a pole with ζ and ωn";
  for (QLineEdit* field : {tab->simulation_verdict, tab->rho, tab->continuous_verdict, tab->gain_margin,
                           tab->phase_margin, tab->dominant_pole}) {
    // A line edit keeps a few pixels of frame and margin around its text.
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 8, field->width())
        << field->accessibleName().toStdString() << " " << field->text().toStdString();
  }
  EXPECT_GE(tab->pole_map->height(), 280);
  EXPECT_GE(tab->pole_map->width(), 280);
  EXPECT_GE(tab->bode->height(), 280);
  // The whole unit circle, though the tab was hidden when the map was first
  // laid out.
  tab->pole_map->replot();
  // The stability limit of a sampled loop is the circle of radius 1, so both axes must span at
  // least -1 to 1.
  for (QCPAxis* axis : {tab->pole_map->xAxis, tab->pole_map->yAxis}) {
    EXPECT_LE(axis->range().lower, -1.0);
    EXPECT_GE(axis->range().upper, 1.0);
  }
}

// ---- axes -------------------------------------------------------------------------------------

// A settled output a few ulps off its setpoint used to fill the axis with
// "1, 1, 1, 1"; far from zero the time axis read "1e+06" at every tick.
TEST_F(FirstUse, AxisLabelsNeverShowRoundingNoise) {
  const struct {
    double t0;
    double value;
    double noise;
  } cases[] = {{0.0, 1.0, 2.220446049250313e-16}, {0.0, 5.0 / 3.0, 4.440892098500626e-16}, {1e6, -2.0, 1e-12}};
  for (const auto& c : cases) {
    regsim::RunSeries s;
    for (int i = 0; i < 40; ++i) {
      const double v = c.value + (i % 2 ? c.noise : 0.0);
      s.push({c.t0 + 0.05 * i, v, v, 0.0, v});
    }
    series_to_edit(gui).replace(std::move(s));
    gui->plots()._redraw();
    plot_of(gui)->replot();
    for (QCPAxis::AxisType type : {QCPAxis::atLeft, QCPAxis::atBottom}) {
      QCPAxis* axis = plot_of(gui)->panel_rect("y")->axis(type);
      const QList<QString> labels = axis->tickVectorLabels();
      ASSERT_GE(labels.size(), 2);
      EXPECT_EQ(std::set<QString>(labels.begin(), labels.end()).size(), static_cast<std::size_t>(labels.size()))
          << c.value << ": " << QStringList(labels).join(", ").toStdString();
    }
    const QCPRange values = plot_of(gui)->panel_rect("y")->axis(QCPAxis::atLeft)->range();
    EXPECT_GT(values.size(), std::abs(c.value) * 0.05) << "widened around the value";
  }
}

// ---- counts in Polish ------------------------------------------------------------------------

class SampleCounts : public FirstUse, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(SampleCounts, TakeTheirPolishForm) {
  const auto [n, words] = GetParam();
  const QString counted = QString::number(n) + " " + QString::fromUtf8(words);
  regsim::RunSeries s;
  for (int i = 0; i < n; ++i) s.push({0.1 * i, 0.0, 0.0, 0.0, 0.0});
  series_to_edit(gui).replace(std::move(s));
  QTemporaryDir dir;
  save_answer = dir.filePath("run.csv");
  click(button(gui, "Zapisz CSV"));
  EXPECT_EQ(status(), "Zapisano " + counted + " do pliku " + save_answer);
  gui->plots().keep_reference();
  EXPECT_EQ(status(), "Zachowano " + counted + " jako odniesienie.");
  open_answer = save_answer;
  click(button(gui, "Wczytaj CSV"));
  ASSERT_TRUE(wait_until([&] { return status().startsWith("Wczytano"); }));
  EXPECT_EQ(status(), "Wczytano " + counted + " z pliku " + save_answer);
  reference_answer = save_answer;
  action(gui, "Wczytaj odniesienie")->trigger();
  ASSERT_TRUE(wait_until([&] { return status().startsWith("Wczytano odniesienie"); }));
  EXPECT_EQ(status(), "Wczytano odniesienie: " + counted + " z pliku " + save_answer);
}

// 1 takes "próbkę", 2 to 4 take "próbki" and 5 takes "próbek". 12 ends in 2 but takes "próbek"
// like the other teens, whereas 22 goes back to "próbki".
INSTANTIATE_TEST_SUITE_P(Counts, SampleCounts,
                         ::testing::Values(std::pair{1, "próbkę"}, std::pair{2, "próbki"}, std::pair{5, "próbek"},
                                           std::pair{22, "próbki"}, std::pair{12, "próbek"}));

TEST_F(FirstUse, KeptSampleLimitTakesItsPolishForm) {
  set_kept_sample_limit(gui, 3);
  // The window is so long that no sample grows too old for it, which leaves the limit of 3 as the
  // only reason to drop any.
  type_into(field(gui, "Okno [s]:"), "1e9");
  click(button(gui, "Start"));
  // Start and five ticks record seven samples, well over the limit.
  ticks(5);
  EXPECT_EQ(status(), "Przebieg przekroczył 3 zachowane próbki: najstarsze są odrzucane, bo okno czasu ich nie usuwa.");
}

// ---- what the figures mean, and the reference menu for screen readers ------------------------

TEST_F(FirstUse, QualityFiguresAndSettlingTimeExplainThemselves) {
  using Figure = QualityFiguresFrame::Figure;
  // Walks the enumeration by number up to kFigures, so a figure added there must bring a tooltip
  // in the same form.
  for (int i = 0; i < QualityFiguresFrame::kFigures; ++i) {
    const auto figure = static_cast<Figure>(i);
    const QString tip = figures_frame_of(gui)->field(figure)->toolTip();
    const QString label = QualityFiguresFrame::label_of(figure);
    SCOPED_TRACE(label.toStdString());
    EXPECT_TRUE(tip.startsWith(label + " ")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(".")) << tip.toStdString();
    // A full stop followed by a blank would begin a second sentence; the final one has no blank
    // after it.
    EXPECT_EQ(tip.count(". "), 0) << "one sentence: " << tip.toStdString();
    // The unit clause follows a semicolon, and a figure without a unit has to say so.
    const bool has_unit = tip.contains("; w %") || tip.contains("; w sekundach") ||
                          tip.contains("; w jednostkach") || tip.contains("; bez jednostki");
    EXPECT_TRUE(has_unit) << tip.toStdString();
  }
  const QString settling = analysis_of(gui)->settling_time.edit->toolTip();
  EXPECT_TRUE(settling.startsWith("Czas regulacji: ")) << settling.toStdString();
  EXPECT_TRUE(settling.contains("w sekundach")) << settling.toStdString();
  EXPECT_TRUE(settling.endsWith("Domyślnie 5.0.")) << settling.toStdString();
}

// The menu's entries live in a popup that accessibility tools never list;
// they are the button's children there, and pressing one does not wait for
// what it opens.
TEST_F(FirstUse, ReferenceMenuEntriesAreReachableByAccessibilityTools) {
  QAccessibleInterface* menu_button = QAccessible::queryAccessibleInterface(button(gui, "Odniesienie"));
  ASSERT_NE(menu_button, nullptr);
  EXPECT_EQ(menu_button->text(QAccessible::Name), "Odniesienie");
  ASSERT_EQ(menu_button->childCount(), 3);
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* entry = menu_button->child(i);
    ASSERT_NE(entry, nullptr);
    names << entry->text(QAccessible::Name);
    EXPECT_EQ(entry->role(), QAccessible::MenuItem);
    // Parent, child and index have to agree, since accessibility tools walk the tree in both
    // directions.
    EXPECT_EQ(entry->parent(), menu_button);
    EXPECT_EQ(menu_button->indexOfChild(entry), i);
    // Tools may keep the pointer, so asking again must not produce a new object.
    EXPECT_EQ(menu_button->child(i), entry) << "the same entry every time";
  }
  EXPECT_EQ(names, (QStringList{"Zachowaj jako odniesienie", "Wczytaj odniesienie", "Usuń odniesienie"}));
  // The button goes on offering to open its menu, besides listing the entries.
  EXPECT_TRUE(menu_button->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

  regsim::RunSeries s;
  for (int i = 0; i < 4; ++i) s.push({0.1 * i, 1.0, 0.0, 0.0, 1.0});
  // The series has to be there before the entry is pressed, as it is what gets kept.
  series_to_edit(gui).replace(std::move(s));
  QAccessibleActionInterface* keep = menu_button->child(0)->actionInterface();
  ASSERT_NE(keep, nullptr);
  keep->doAction(QAccessibleActionInterface::pressAction());
  // The press returns before its action has run, so the reference appears only once the event loop
  // turns; two seconds is the limit.
  ASSERT_TRUE(wait_until([&] { return reference_of(gui) != nullptr; }, 2000));
  EXPECT_EQ(status(), "Zachowano 4 próbki jako odniesienie.");
}

}  // namespace
