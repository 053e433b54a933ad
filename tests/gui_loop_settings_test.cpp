// The settings of dead time, load step, on/off levels and anti-windup in the
// window: where they sit, what they start at, and how they reach the run.
#include <QGroupBox>

#include "gui_fixture.h"

namespace {

// The titled frame a widget sits in.
QString titled_frame_of(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* box = qobject_cast<QGroupBox*>(p); box && !box->title().isEmpty()) return box->title();
  }
  return {};
}

TEST_F(GuiTest, NewSettingsStartAtTodaysLoopInTheirFrames) {
  struct Start {
    const char* label;
    const char* text;
    const char* frame;
  };
  const Start starts[] = {
      {"Opóźnienie [s]:", "0.0", "Obiekt"},     {"Tt [s]:", "1.0", "Regulator"},
      {"u_wył:", "0.0", "Regulator"},           {"u_zał:", "1.0", "Regulator"},
      {"Skok obciążenia:", "0.0", "Symulacja"}, {"od t [s]:", "0.0", "Symulacja"},
  };
  for (const Start& s : starts) {
    QLineEdit* edit = field(gui, s.label);
    EXPECT_EQ(edit->text(), s.text) << s.label;
    EXPECT_EQ(titled_frame_of(edit), s.frame) << s.label;
    EXPECT_TRUE(edit->toolTip().contains("Domyślnie " + QString(s.text) + ".")) << s.label;
  }
  EXPECT_EQ(field(gui, "Tt [s]:")->parentWidget(), pid_group_of(gui));
  EXPECT_EQ(field(gui, "u_zał:")->parentWidget(), two_position_group_of(gui));
  QComboBox* anti_windup = list(gui, "Anti-windup:");
  EXPECT_EQ(anti_windup->parentWidget(), pid_group_of(gui));
  QStringList items;
  for (int i = 0; i < anti_windup->count(); ++i) items << anti_windup->itemText(i);
  EXPECT_EQ(items, (QStringList{"brak", "całkowanie warunkowe", "śledzenie"}));
  EXPECT_EQ(anti_windup->currentText(), "brak");
  EXPECT_FALSE(anti_windup->isEditable());
  EXPECT_TRUE(anti_windup->toolTip().contains("Domyślnie brak."));
  QCheckBox* load = check(gui, "Zakłócenie obciążenia");
  EXPECT_FALSE(load->isChecked());
  EXPECT_EQ(titled_frame_of(load), "Symulacja");
  EXPECT_TRUE(load->toolTip().contains("Domyślnie wyłączone."));
  // Tt belongs to tracking alone.
  EXPECT_FALSE(field(gui, "Tt [s]:")->isEnabled());

  const regsim::RunSettings& s = gui->run().settings();
  EXPECT_EQ(s.delay, 0.0);
  EXPECT_EQ(s.pid.anti_windup, regsim::AntiWindup::None);
  EXPECT_EQ(s.two_position.u_off, 0.0);
  EXPECT_EQ(s.two_position.u_on, 1.0);
  EXPECT_FALSE(s.load.enabled);
  EXPECT_EQ(loop_of(gui).delay_ticks, 0u);
}

TEST_F(GuiTest, NewWidgetsReachTheLoopAtZastosujRegulator) {
  type_into(field(gui, "Opóźnienie [s]:"), "0,5");
  choose(list(gui, "Anti-windup:"), "śledzenie");
  EXPECT_TRUE(field(gui, "Tt [s]:")->isEnabled());
  type_into(field(gui, "Tt [s]:"), "0.25");
  // Parsed as typed, in the loop only once it is built.
  EXPECT_EQ(gui->run().settings().delay, 0.5);
  EXPECT_EQ(loop_of(gui).delay_ticks, 0u);
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(loop_of(gui).delay_ticks, 10u);
  const auto& pid = std::get<regsim::PIDController>(loop_of(gui).controller);
  EXPECT_EQ(pid.anti_windup, regsim::AntiWindup::Tracking);
  EXPECT_EQ(pid.tt, 0.25);

  choose(list(gui, "Anti-windup:"), "całkowanie warunkowe");
  EXPECT_FALSE(field(gui, "Tt [s]:")->isEnabled());
  choose(list(gui, "Typ:"), "Dwupozycyjny");
  type_into(field(gui, "u_wył:"), "-1");
  type_into(field(gui, "u_zał:"), "2,5");
  click(button(gui, "Zastosuj regulator"));
  const auto& on_off = std::get<regsim::TwoPositionController>(loop_of(gui).controller);
  EXPECT_EQ(on_off.u_off, -1.0);
  EXPECT_EQ(on_off.u_on, 2.5);
  EXPECT_EQ(gui->run().settings().pid.anti_windup, regsim::AntiWindup::Conditional);

  click(check(gui, "Zakłócenie obciążenia"));
  type_into(field(gui, "Skok obciążenia:"), "0.75");
  type_into(field(gui, "od t [s]:"), "3");
  const regsim::LoadSettings& load = gui->run().settings().load;
  EXPECT_TRUE(load.enabled);
  EXPECT_EQ(load.amplitude, 0.75);
  EXPECT_EQ(load.time, 3.0);
}

// The dead time is part of the plant: "Zastosuj parametry" applies it too,
// in the loop's own step, while its line on standard output stays as it was.
TEST_F(GuiTest, ZastosujParametryAppliesTheDeadTimeAndSaysWhatItAlwaysSaid) {
  type_into(field(gui, "dt [s]:"), "0.1");  // not in the loop until it is rebuilt
  type_into(field(gui, "Opóźnienie [s]:"), "0.5");
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Model Model nie z listy\nSukces Ustawiono model: a=0.0, b=1.0, c=1.0, k=1.0\n");
  EXPECT_EQ(loop_of(gui).delay_ticks, 10u);  // 0.5 s of the loop's 0.05 s
}

// A load field that cannot be read is told at the sample that uses it.
TEST_F(GuiTest, UnreadableLoadFieldFallsBackAndIsTold) {
  slow_ticks();
  type_into(field(gui, "Skok obciążenia:"), "dużo");
  click(button(gui, "Start"));
  EXPECT_FALSE(status().contains("Skok obciążenia")) << "unused while the load is off";
  click(check(gui, "Zakłócenie obciążenia"));
  gui->driver()._step();
  EXPECT_TRUE(status().contains("Pole „Skok obciążenia:”: „dużo” nie jest liczbą — użyto wartości domyślnej 0.0"))
      << status().toStdString();
  EXPECT_TRUE(marked_unreadable(field(gui, "Skok obciążenia:")));
}

}  // namespace
