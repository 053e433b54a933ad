#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "window/control_system_gui.h"
#include "gui_lookup.h"
#include "plot/plot_view.h"

inline QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void write_all(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Runs `action` while no file may grow past 1 KiB, as on a full disk: a
// write beyond it fails instead of ending the process.
inline void with_small_file_limit(const std::function<void()>& action) {
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  action();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
}

// The names in the legends inside the plot's axis rectangle, top to bottom.
inline QStringList legend_names(QCPAxisRect* rect) {
  QStringList names;
  for (int i = 0; i < rect->insetLayout()->elementCount(); ++i) {
    auto* legend = qobject_cast<QCPLegend*>(rect->insetLayout()->elementAt(i));
    for (int j = 0; legend && j < legend->itemCount(); ++j) {
      if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(j))) names << item->plottable()->name();
    }
  }
  return names;
}

// A window as main() builds it, with the file dialogs answered by the test.
class GuiTest : public ::testing::Test {
 public:
  void SetUp() override {
    root = std::make_unique<QMainWindow>();
    root->setWindowTitle("Symulator układów regulacji (Qt)");
    FileDialogs d;
    d.ask_save_path = [this](QWidget*, const QString& folder) {
      ++save_dialogs;
      dialog_folder = folder;
      return save_answer;
    };
    d.ask_open_path = [this](QWidget*, const QString& folder) {
      ++open_dialogs;
      dialog_folder = folder;
      return open_answer;
    };
    d.ask_reference_path = [this](QWidget*, const QString& folder) {
      ++reference_dialogs;
      dialog_folder = folder;
      return reference_answer;
    };
    d.ask_export_path = [this](QWidget*, const QString& folder) {
      ++export_dialogs;
      dialog_folder = folder;
      return export_answer;
    };
    d.ask_exercise_save_path = [this](QWidget*, const QString& folder) {
      ++exercise_dialogs;
      dialog_folder = folder;
      return save_answer;
    };
    d.ask_exercise_open_path = [this](QWidget*, const QString& folder) {
      ++exercise_dialogs;
      dialog_folder = folder;
      return open_answer;
    };
    d.ask_report_path = [this](QWidget*, const QString& folder) {
      ++report_dialogs;
      dialog_folder = folder;
      return report_answer;
    };
    d.ask_author = [this](QWidget*, const QString&) {
      ++author_questions;
      return author_answer;
    };
    d.show_error = [this](QWidget*, const QString& title, const QString& text) {
      errors << title + ": " + text;
      if (on_error) on_error();
    };
    gui = new ControlSystemGUI(root.get(), d);
    root->setCentralWidget(gui);
    root->resize(1100, 700);
    root->show();
    QCoreApplication::processEvents();
  }

  void TearDown() override {
    tick_timer_of(gui).stop();
    on_error = nullptr;
    root.reset();
  }

  // Types `text` over the whole field, as a user would.
  static void type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar ch : text) {
      if (ch.unicode() < 128) {
        QTest::keyClick(edit, ch.toLatin1());
      } else {
        // QTest only maps ASCII to keys; a Polish letter arrives as text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
      }
    }
  }
  static void type_into(ParamField& field, const QString& text) { type_into(field.edit, text); }

  // Picks an item from the list's popup with the mouse.
  static void choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // A loaded machine can deliver the click while the popup still ignores
    // clicks as part of the one that opened it: the item stays unchosen.
    // A user would click again, and so does this, a few times at most.
    QSignalSpy chosen(list, &QComboBox::activated);
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) QTest::qWait(100 * attempt);
      list->showPopup();
      QAbstractItemView* view = list->view();
      QCoreApplication::processEvents();
      const QRect rect = view->visualRect(view->model()->index(index, 0));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
      QCoreApplication::processEvents();
      if (!chosen.isEmpty()) break;
    }
    if (list->view()->isVisible()) list->hidePopup();
    ASSERT_EQ(chosen.count(), 1) << "not chosen: " << text.toStdString();
  }

  // Ticks far apart in a window long enough to keep them: the test calls
  // _step itself when it wants one.
  void slow_ticks() {
    type_into(field(gui, "dt [s]:"), "1000");
    type_into(field(gui, "Okno [s]:"), "1e9");
  }

  // Sets the four plot switches by clicking those that differ.
  void set_switches(bool y, bool u, bool e, bool sp) {
    for (auto [box, want] :
         {std::pair{check(gui, "y"), y}, {check(gui, "u"), u}, {check(gui, "e"), e}, {check(gui, "SP"), sp}}) {
      if (box->isChecked() != want) click(box);
    }
  }

  static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Lets the event loop run (timer ticks included) until `done` holds.
  static bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeout_ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QTest::qWait(1);
    }
    return true;
  }

  QString status() const { return root->statusBar()->currentMessage(); }

  std::unique_ptr<QMainWindow> root;
  ControlSystemGUI* gui = nullptr;
  QString save_answer;
  QString open_answer;
  QString reference_answer;
  QString export_answer;
  QString report_answer;
  int save_dialogs = 0;
  int open_dialogs = 0;
  int reference_dialogs = 0;
  int export_dialogs = 0;
  int report_dialogs = 0;
  int exercise_dialogs = 0;
  QString author_answer;
  int author_questions = 0;
  QString dialog_folder;  // where the last dialog opened
  QStringList errors;
  std::function<void()> on_error;  // what a test looks at while the error is shown
};
