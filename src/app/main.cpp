#include <QApplication>
#include <QMainWindow>

#include "control_system_gui.h"
#include "polish_translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  install_polish_translations(app);
  QMainWindow root;
  root.setWindowTitle("Symulator układów regulacji (Qt)");
  auto* gui = new ControlSystemGUI(&root);
  root.setCentralWidget(gui);
  root.resize(1100, 700);
  root.show();
  return QApplication::exec();
}
