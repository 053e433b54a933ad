#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include "control_system_gui.h"
#include "polish_translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  install_polish_translations(app);
  QMainWindow root;
  root.setWindowTitle("Symulator układów regulacji (Qt)");
  auto* gui = new ControlSystemGUI(&root);
  root.setCentralWidget(gui);
  // 1100 × 700 where the screen has room; on a small or scaled one (1.5 on
  // 1600 × 1000 leaves 1066 × 666) the window must not reach past its edge.
  root.resize(ControlSystemGUI::initial_size(root.screen()->availableGeometry().size()));
  root.show();
  return QApplication::exec();
}
