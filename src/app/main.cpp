#include <QApplication>
#include <QMainWindow>
#include <iostream>
#include <QScreen>

#include "cli/command_line.h"
#include "window/control_system_gui.h"
#include "window/polish_translations.h"
#include "cli/run_command_line.h"
#include "report/widget_pictures.h"
#include "window/window_file_opening.h"

namespace {

QStringList arguments_of(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before any Qt application exists: a window's application needs a
  // display, which help, version and batch runs must not.
  const CommandLine command = CommandLine::parse(arguments_of(argc, argv));
  if (command.action != CommandLine::Action::Window && !command.draws()) {
    QCoreApplication app(argc, argv);
    return run_command_line(command, std::cout, std::cerr);
  }
  if (command.action != CommandLine::Action::Window) {
    // A figure or a report is painted with the plot's widgets, which need a
    // QApplication; a batch run must not need a display for it, so the
    // offscreen platform serves unless one was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return run_command_line(command, std::cout, std::cerr, widget_pictures());
  }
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
  if (!command.file.isEmpty()) open_file_in_window(*gui, command.file);
  return QApplication::exec();
}
