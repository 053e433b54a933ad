// The "Mapa nastaw" tab driven through the window's own widgets.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "gui_fixture.h"
#include "text/number_text.h"
#include "sweep/tuning_map.h"

namespace {

// Each test follows the same path: set_small_map types the settings, a click on "Oblicz mapę"
// starts the work, and wait_until_idle lets the event loop run until tab()->computing() is false.
// Results are then read from tab()->map(), from the plot or from the fields.
class MapTabTest : public GuiTest {
 public:
  TuningMapTab* tab() const { return map_tab_of(gui); }

  // An oscillatory plant stepping to 1 on a small, short map: part of it
  // unstable, all of it computed in a fraction of a second.
  void set_small_map(int points) {
    type_into(field(gui, "a:    "), "0.9");
    // The typed coefficient reaches the plant only with this click. The base needs no such step:
    // the map's request carries it as typed.
    button(gui, "Zastosuj parametry")->click();
    type_into(field(gui, "Baza:"), "1");
    type_into(field(gui, "Czas przebiegu [s]:"), "5");
    // One number serves both axes, so the work grows with its square: 12 gives 144 points, 15
    // gives 225.
    spin(gui, "Rozdzielczość:")->setValue(points);
  }

  // Waits, answering events, until no map is being computed.
  void wait_until_idle() const {
    QElapsedTimer waited;
    waited.start();
    while (tab()->computing() && waited.elapsed() < 60'000) QTest::qWait(10);
    // The loop also ends after 60 000 ms, so a computation that hangs fails here instead of
    // blocking the whole program.
    ASSERT_FALSE(tab()->computing());
  }

  void compute_small_map(int points) {
    set_small_map(points);
    button(gui, "Oblicz mapę")->click();
    wait_until_idle();
    // Being idle is not enough: a refused request leaves the tab idle too, with no map.
    ASSERT_TRUE(tab()->map());
  }
};

TEST_F(MapTabTest, ThirdTabHasItsControlsByNameWithTooltips) {
  ASSERT_EQ(tabs_of(gui)->count(), 3);
  EXPECT_EQ(tabs_of(gui)->tabText(2), "Mapa nastaw");
  // Each lookup throws unless exactly one widget of its type has the name, so filling this list
  // already checks the names. The loop over it adds the tooltips.
  std::vector<QWidget*> controls;
  for (const char* name : {"Oś X:", "Oś Y:", "Wskaźnik:"}) controls.push_back(list(gui, name));
  for (const char* name : {"Oś X: od", "Oś X: do", "Oś Y: od", "Oś Y: do", "Czas przebiegu [s]:",
                           "Najlepszy punkt:", "Pod wskaźnikiem:"}) {
    controls.push_back(field(gui, name));
  }
  for (const char* name : {"Oś X: skala log.", "Oś Y: skala log."}) controls.push_back(check(gui, name));
  for (const char* name : {"Oblicz mapę", "Anuluj mapę", "Eksportuj mapę"}) controls.push_back(button(gui, name));
  controls.push_back(spin(gui, "Rozdzielczość:"));
  controls.push_back(progress_bar(gui, "Postęp mapy"));
  for (QWidget* w : controls) EXPECT_FALSE(w->toolTip().isEmpty()) << w->accessibleName().toStdString();

  EXPECT_EQ(button(gui, "Anuluj mapę")->text(), "Anuluj mapę") << "the visible label is the accessible name";
  EXPECT_TRUE(field(gui, "Najlepszy punkt:")->isReadOnly());
  EXPECT_EQ(list(gui, "Oś X:")->currentText(), "Kp");
  EXPECT_EQ(list(gui, "Oś Y:")->currentText(), "Ki");
  QStringList figures;
  for (int i = 0; i < list(gui, "Wskaźnik:")->count(); ++i) figures << list(gui, "Wskaźnik:")->itemText(i);
  EXPECT_EQ(figures, (QStringList{"IAE", "ISE", "Przeregulowanie", "Czas regulacji", "Nasycenie"}));
  EXPECT_EQ(spin(gui, "Rozdzielczość:")->value(), 100);
  EXPECT_FALSE(button(gui, "Anuluj mapę")->isEnabled());
}

TEST_F(MapTabTest, MapIsComputedCancelledAndRecomputedKeepingTheLastUntilTheNext) {
  compute_small_map(12);
  // Used only before the next computation starts; the checks after that ask tab()->map() again.
  const regsim::TuningMap& first = *tab()->map();
  EXPECT_EQ(first.request.x.count, 12);
  // The window's loop with the two gains replaced: the same map as the
  // core computes from the run's settings.
  regsim::MapProgress progress;
  const auto direct = regsim::compute_tuning_map(first.request, progress);
  ASSERT_TRUE(direct && direct->best);
  // Only a was typed; b, c and k keep the 1.0 they start at.
  EXPECT_EQ(first.request.base.plant, (regsim::PlantParams{0.9, 1.0, 1.0, 1.0}));
  EXPECT_EQ(first.request.base.sp_base, 1.0);
  EXPECT_EQ(field(gui, "Najlepszy punkt:")->text().toStdString(), regsim::best_point_text(*direct));
  EXPECT_FALSE(first.border.empty());

  // A map big enough to be caught while computing.
  spin(gui, "Rozdzielczość:")->setValue(400);
  // 400 × 400 points of 50 s against 12 × 12 of 5 s is about 11 000 times the simulated time.
  type_into(field(gui, "Czas przebiegu [s]:"), "50");
  button(gui, "Oblicz mapę")->click();
  // Checked straight after the click, with no events handled between: the tab counts as computing,
  // and the two buttons have swapped, before click() returns.
  ASSERT_TRUE(tab()->computing());
  EXPECT_FALSE(button(gui, "Oblicz mapę")->isEnabled());
  EXPECT_TRUE(button(gui, "Anuluj mapę")->isEnabled());
  QTest::qWait(100);
  button(gui, "Anuluj mapę")->click();
  wait_until_idle();
  EXPECT_EQ(status(), "Obliczanie mapy przerwano; pozostała poprzednia mapa.");
  ASSERT_TRUE(tab()->map());
  // 12 rather than 400 shows that the cancelled request replaced neither the map nor, below, its
  // drawing.
  EXPECT_EQ(tab()->map()->request.x.count, 12);
  EXPECT_EQ(map_plot_of(gui)->figure_map()->data()->keySize(), 12);
  EXPECT_TRUE(button(gui, "Oblicz mapę")->isEnabled());

  // A size unlike both 12 and 400, so no leftover of the earlier requests can pass the checks
  // below.
  spin(gui, "Rozdzielczość:")->setValue(15);
  type_into(field(gui, "Czas przebiegu [s]:"), "5");
  button(gui, "Oblicz mapę")->click();
  wait_until_idle();
  ASSERT_TRUE(tab()->map());
  EXPECT_EQ(tab()->map()->request.y.count, 15);
  EXPECT_EQ(map_plot_of(gui)->figure_map()->data()->valueSize(), 15);
  // The bar counts points, not percent: a finished map of 15 × 15 stands at 225.
  EXPECT_EQ(progress_bar(gui, "Postęp mapy")->value(), 15 * 15);
}

TEST_F(MapTabTest, RefusedAxesComputeNothingAndSayWhy) {
  set_small_map(10);
  // X starts at Kp, so this puts the same gain on both axes.
  choose(list(gui, "Oś Y:"), "Kp");
  button(gui, "Oblicz mapę")->click();
  EXPECT_FALSE(tab()->computing());
  EXPECT_EQ(status(), "Mapa nastaw: osie X i Y muszą pokazywać różne nastawy.");
  // Different gains now, so the first refusal no longer applies. The range fields stay untouched,
  // and the log scale alone brings the second one.
  choose(list(gui, "Oś Y:"), "Kd");
  check(gui, "Oś Y: skala log.")->setChecked(true);
  button(gui, "Oblicz mapę")->click();
  EXPECT_EQ(status(), "Mapa nastaw: skala logarytmiczna Kd wymaga zakresu powyżej zera.");
  EXPECT_FALSE(tab()->map());
}

TEST_F(MapTabTest, ClickWritesThePointsGainsAndHoverTellsItsFigure) {
  compute_small_map(10);
  const regsim::TuningMap& map = *tab()->map();
  TuningMapPlot* plot = map_plot_of(gui);
  tabs_of(gui)->setCurrentWidget(tab());
  // Unequal indices, both within 0 to 9, so that swapped axes would show.
  const int ix = 7, iy = 2;
  const QPoint at = plot->pixel_of(ix, iy).toPoint();
  QTest::mouseMove(plot, at);
  const QString hovered = field(gui, "Pod wskaźnikiem:")->text();
  // Only the start is compared; the figure's value after "IAE = " is left open.
  EXPECT_TRUE(hovered.startsWith(QString("Kp = %1, Ki = %2: IAE = ")
                                     .arg(QString::fromStdString(regsim::figure_text(map.request.x.value(ix))),
                                          QString::fromStdString(regsim::figure_text(map.request.y.value(iy))))))
      << hovered.toStdString();
  QTest::mouseClick(plot, Qt::LeftButton, {}, at);
  EXPECT_EQ(field(gui, "Kp:")->text().toStdString(), regsim::format_number(map.request.x.value(ix)));
  EXPECT_EQ(field(gui, "Ki:")->text().toStdString(), regsim::format_number(map.request.y.value(iy)));
  // Written, not applied: the loop in use keeps its gains until
  // "Zastosuj regulator", and the cross follows the fields.
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, 1.0);
  // The cross is a graph of a single point, with the X gain as its key.
  ASSERT_EQ(plot->present_graph()->data()->size(), 1);
  EXPECT_DOUBLE_EQ(plot->present_graph()->data()->begin()->key, map.request.x.value(ix));
}

TEST_F(MapTabTest, ExportSavesTheMapWhileItsTabIsShown) {
  compute_small_map(10);
  QTemporaryDir dir;
  export_answer = dir.filePath("mapa.png");
  tabs_of(gui)->setCurrentWidget(tab());
  button(gui, "Eksportuj mapę")->click();
  const QImage saved(export_answer);
  // QImage is null for a missing file as well as an unreadable one, so this covers both.
  ASSERT_FALSE(saved.isNull());
  // Twice the size on screen: of the map, not of the runs' plot.
  EXPECT_EQ(saved.size(), map_plot_of(gui)->size() * 2);
  EXPECT_NE(saved.size(), plot_of(gui)->size() * 2);
}

}  // namespace
