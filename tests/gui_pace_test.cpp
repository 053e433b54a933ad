// The list "Tempo:" and what a run tells the user about its pace and step.
#include <QCheckBox>
#include <QSignalSpy>
#include <bit>
#include <vector>

#include "gui_fixture.h"

namespace {

std::vector<regsim::Sample> first_samples(const regsim::RunSeries& s, std::size_t n) {
  std::vector<regsim::Sample> out;
  for (std::size_t i = 0; i < n && i < s.size(); ++i) out.push_back(s.at(i));
  return out;
}

bool same_bits(const regsim::Sample& a, const regsim::Sample& b) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  return bits(a.t) == bits(b.t) && bits(a.y) == bits(b.y) && bits(a.u) == bits(b.u) && bits(a.e) == bits(b.e) &&
         bits(a.sp) == bits(b.sp) && a.whole_zero == b.whole_zero;
}

class PaceTest : public GuiTest {
 public:
  // A fresh loop (plant at rest, new controller) and a run of `n` samples in
  // the chosen pace, driven by the window's own timer.
  std::vector<regsim::Sample> run(const QString& pace, std::size_t n) {
    click(button(gui, "Reset"));
    click(button(gui, "Zastosuj regulator"));
    choose(list(gui, "Tempo:"), pace);
    click(button(gui, "Start"));
    EXPECT_TRUE(wait_until([&] { return series_of(gui).size() >= n; })) << pace.toStdString();
    click(button(gui, "Pauza"));
    return first_samples(series_of(gui), n);
  }
};

TEST_F(PaceTest, ListOffersThePacesWithTheWrittenOneFirst) {
  QStringList items;
  for (int i = 0; i < list(gui, "Tempo:")->count(); ++i) items << list(gui, "Tempo:")->itemText(i);
  EXPECT_EQ(items, (QStringList{"Zegar dt", "Czas rzeczywisty", "×0.1", "×10", "Maks."}));
  EXPECT_EQ(list(gui, "Tempo:")->currentText(), "Zegar dt");
  EXPECT_EQ(list(gui, "Tempo:")->accessibleName(), "Tempo:");
}

// Only the timing differs between paces: every sample, bit for bit, is the
// one the written pace records for the same settings.
TEST_F(PaceTest, EveryPaceRecordsTheSamplesOfTheWrittenPace) {
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  type_into(field(gui, "Kd:"), "0.1");
  type_into(field(gui, "dt [s]:"), "0.002");
  click(check(gui, "Włącz regulator"));
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  type_into(field(gui, "Częstotliwość:"), "2.0");
  // "Maks." records thousands of samples per tick: a 20 s window could drop
  // the start sample before the pause, and the samples compared with it.
  type_into(field(gui, "Okno [s]:"), "1e9");
  const std::size_t n = 150;
  const std::vector<regsim::Sample> written = run("Zegar dt", n);
  ASSERT_EQ(written.size(), n);
  for (const QString pace : {"Czas rzeczywisty", "×10", "Maks.", "×0.1"}) {
    const std::vector<regsim::Sample> paced = run(pace, pace == "×0.1" ? 20 : n);
    for (std::size_t i = 0; i < paced.size(); ++i) {
      ASSERT_TRUE(same_bits(paced[i], written[i])) << pace.toStdString() << " sample " << i;
    }
  }
}

// "Maks." computes its samples on a thread of its own and hands the loop
// back after every tick. Over many ticks, a pause at the run's length inside
// a tick and a next run that goes on from the loop's state, the samples are
// still those of a run recording in place, bit for bit and in order.
TEST_F(PaceTest, MaxOverManyTicksRecordsTheSamplesOfARunInPlace) {
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  type_into(field(gui, "Kd:"), "0.1");
  type_into(field(gui, "dt [s]:"), "0.0005");
  click(check(gui, "Włącz regulator"));
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  type_into(field(gui, "Okno [s]:"), "1e9");
  type_into(field(gui, "Czas symulacji [s]:"), "3");
  click(button(gui, "Zastosuj regulator"));
  choose(list(gui, "Tempo:"), "Maks.");
  regsim::Run in_place(gui->run().settings());
  for (int run = 0; run < 2; ++run) {
    click(button(gui, "Start"));
    ASSERT_TRUE(wait_until([&] { return is_paused(gui); }));
    tick_timer_of(gui).stop();
    const regsim::RunSeries& recorded = series_of(gui);
    ASSERT_GT(recorded.size(), 6000u);
    in_place.start();
    while (in_place.series().size() < recorded.size()) ASSERT_TRUE(in_place.record().recorded);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      ASSERT_TRUE(same_bits(recorded.at(i), in_place.series().at(i))) << "run " << run << " sample " << i;
    }
  }
}

TEST_F(PaceTest, ClockFollowingTickRecordsWhatIsDueAndMaxRecordsABatch) {
  type_into(field(gui, "dt [s]:"), "0.05");
  click(button(gui, "Zastosuj regulator"));
  choose(list(gui, "Tempo:"), "Czas rzeczywisty");
  click(button(gui, "Start"));
  EXPECT_EQ(series_of(gui).size(), 1u) << "at Start only the start sample is due";
  EXPECT_TRUE(tick_timer_of(gui).isActive());
  EXPECT_LE(tick_timer_of(gui).interval(), 50);

  // A pause is not paid back as a burst of samples at resume.
  click(button(gui, "Pauza"));
  QTest::qWait(300);
  click(button(gui, "Start"));
  const std::size_t before = series_of(gui).size();
  gui->driver()._step();
  EXPECT_EQ(series_of(gui).size(), before);

  choose(list(gui, "Tempo:"), "Maks.");
  gui->driver()._step();
  EXPECT_GT(series_of(gui).size(), before + 1) << "one tick of Maks. records a batch";
  EXPECT_EQ(tick_timer_of(gui).interval(), 0);
}

struct PausedCase {
  const char* dt;
  int period_ms;
};

TEST_F(GuiTest, PausedChainRearmsNoFasterThanEvery10Ms) {
  for (const PausedCase c : {PausedCase{"0", 10}, {"0.0005", 10}, {"-1", 10}, {"0.05", 50}}) {
    type_into(field(gui, "dt [s]:"), c.dt);
    set_run_flags(gui, true, true);
    gui->driver()._step();
    EXPECT_EQ(tick_timer_of(gui).interval(), c.period_ms) << c.dt;
    EXPECT_TRUE(tick_timer_of(gui).isActive());
  }
}

// With a step that does not advance time the window never trims: the count
// bound does, and says so once per run.
TEST_F(GuiTest, KeptSamplesAreBoundedAndTheBoundSaidOnce) {
  set_kept_sample_limit(gui, 5);
  type_into(field(gui, "dt [s]:"), "0");
  click(button(gui, "Zastosuj regulator"));
  QSignalSpy messages(root->statusBar(), &QStatusBar::messageChanged);
  click(button(gui, "Start"));
  for (int i = 0; i < 20; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  EXPECT_EQ(series_of(gui).size(), 5u);
  EXPECT_EQ(series_of(gui).y_data().size(), 5u);
  int said = 0;
  for (const auto& m : messages) said += m.at(0).toString().contains("najstarsze są odrzucane") ? 1 : 0;
  EXPECT_EQ(said, 1);
}

struct NoteCase {
  const char* name;
  const char* dt;
  const char* pace;
  bool apply;          // "Zastosuj regulator" after typing dt
  const char* note;    // expected part of the status line, "" for an empty line
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class StartNotes : public GuiTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(StartNotes, StatusLineSaysWhatTheRunWillDo) {
  const NoteCase& c = GetParam();
  type_into(field(gui, "dt [s]:"), c.dt);
  if (c.apply) click(button(gui, "Zastosuj regulator"));
  choose(list(gui, "Tempo:"), c.pace);
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  if (std::string(c.note).empty()) {
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
  } else {
    EXPECT_TRUE(status().contains(QString::fromUtf8(c.note))) << status().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartNotes,
    ::testing::Values(
        NoteCase{"zero_step", "0", "Zegar dt", true, "dt = 0.0 s nie posuwa czasu naprzód"},
        NoteCase{"negative_step", "-0.1", "Zegar dt", true, "nie będzie szedł w tempie zegara"},
        NoteCase{"below_a_millisecond", "0.0005", "Zegar dt", true, "krótsze niż 1 ms"},
        NoteCase{"a_millisecond", "0.001", "Zegar dt", true, ""},
        NoteCase{"fine_step_in_real_time", "0.0005", "Czas rzeczywisty", true, ""},
        NoteCase{"zero_step_in_real_time", "0", "Czas rzeczywisty", true, "nie będzie szedł w tempie zegara"},
        NoteCase{"step_not_applied", "0.01", "Zegar dt", false,
                 "Krok całkowania pozostaje 0.05 s do czasu „Zastosuj regulator”; dt = 0.01 s"},
        NoteCase{"both_notes", "0.0005", "Zegar dt", false, "krótsze niż 1 ms"},
        NoteCase{"both_notes_step", "0.0005", "Zegar dt", false, "Krok całkowania pozostaje 0.05 s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, EditingDtDuringRunSaysTheStepIsStillTheOld) {
  slow_ticks();
  click(button(gui, "Zastosuj regulator"));
  type_into(field(gui, "dt [s]:"), "2");
  EXPECT_TRUE(status().isEmpty()) << "no run, nothing to say";
  type_into(field(gui, "dt [s]:"), "1000");
  click(button(gui, "Start"));
  // dt = 1000 s makes this loop diverge, which Start says; nothing of the step.
  EXPECT_FALSE(status().contains("Krok całkowania")) << status().toStdString();
  type_into(field(gui, "dt [s]:"), "500");
  EXPECT_TRUE(status().contains("Krok całkowania pozostaje 1000.0 s")) << status().toStdString();
  EXPECT_TRUE(status().contains("dt = 500.0 s")) << status().toStdString();
  type_into(field(gui, "dt [s]:"), "1000");
  EXPECT_TRUE(status().isEmpty()) << "back in line: " << status().toStdString();
  type_into(field(gui, "dt [s]:"), "500");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_TRUE(status().isEmpty()) << "applied: " << status().toStdString();
}

// The first tick of a run fails: the plot must show the start sample the
// series now holds, not the samples of what was shown before.
TEST_F(GuiTest, FailedFirstTickRedrawsTheStartSample) {
  for (int i = 0; i < 50; ++i) series_to_edit(gui).push({1.0 * i, 1.0, 1.0, 1.0, 1.0});
  QSignalSpy replots(plot_of(gui), &QCustomPlot::afterReplot);
  gui->plots()._redraw();
  ASSERT_TRUE(wait_until([&] { return replots.count() > 0; }));
  const QCPAxis* time = plot_of(gui)->panel_rect("y")->axis(QCPAxis::atBottom);
  ASSERT_GE(time->range().upper, 49.0);
  type_into(field(gui, "a:    "), "0");
  type_into(field(gui, "b:    "), "0");
  click(button(gui, "Zastosuj regulator"));
  replots.clear();
  click(button(gui, "Start"));
  ASSERT_EQ(series_of(gui).size(), 1u);
  ASSERT_TRUE(wait_until([&] { return replots.count() > 0; }, 2000)) << "the old run is still on screen";
  EXPECT_LT(time->range().upper, 49.0);
}

}  // namespace
