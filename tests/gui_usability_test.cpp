// What a user meets before any run: lists that keep their value while the
// pointer passes, items shown whole, Qt's own texts in Polish, an icon.
#include <QIcon>
#include <QTranslator>
#include <QWheelEvent>

#include "gui_fixture.h"
#include "window/polish_translations.h"

namespace {

void turn_wheel(QWidget* widget) {
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

TEST_F(GuiTest, WheelOverUnfocusedListsChangesNothing) {
  field(gui, "a:    ")->setFocus();
  testing::internal::CaptureStdout();
  for (QComboBox* list : {list(gui, "Typ obiektu:"), list(gui, "Typ:"), list(gui, "Typ SP:")}) {
    const QString before = list->currentText();
    turn_wheel(list);
    turn_wheel(list);
    EXPECT_EQ(list->currentText(), before) << list->accessibleName().toStdString();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no preset was applied";
  EXPECT_EQ(field(gui, "a:    ")->text(), "0.0");
  EXPECT_TRUE(pid_group_of(gui)->isVisible());
}

TEST_F(GuiTest, WheelOverFocusedListStillChoosesAPreset) {
  root->activateWindow();
  QApplication::setActiveWindow(root.get());
  list(gui, "Typ obiektu:")->setFocus();
  ASSERT_TRUE(wait_until([&] { return list(gui, "Typ obiektu:")->hasFocus(); }, 2000));
  testing::internal::CaptureStdout();
  turn_wheel(list(gui, "Typ obiektu:"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(list(gui, "Typ obiektu:")->currentIndex(), -1);
  EXPECT_NE(out.find("Sukces"), std::string::npos) << out;
}

// Every item of the typeable lists fits in the list's text field, so
// "Dwupozycyjny" does not lose its first letter.
TEST_F(GuiTest, ListItemsShowWhole) {
  for (QComboBox* list : {list(gui, "Typ:"), list(gui, "Typ SP:")}) {
    for (int i = 0; i < list->count(); ++i) {
      const QString item = list->itemText(i);
      // A line edit keeps 2 px of margin on each side of its text.
      EXPECT_GE(list->lineEdit()->width(), list->lineEdit()->fontMetrics().horizontalAdvance(item) + 4)
          << item.toStdString();
    }
  }
}

TEST_F(GuiTest, QtOwnTextsArePolish) {
  QTranslator* polish = install_polish_translations(*qApp);
  ASSERT_NE(polish, nullptr) << "Qt's Polish catalogue is not installed (qt6-translations-l10n)";
  const struct {
    const char* context;
    const char* english;
  } texts[] = {{"QPlatformTheme", "Cancel"},
               {"QPlatformTheme", "Save"},
               {"QFileDialog", "File &name:"},
               {"QFileDialog", "Files of type:"},
               {"QLineEdit", "&Undo"},
               {"QLineEdit", "&Paste"}};
  for (const auto& t : texts) {
    const QString translated = QCoreApplication::translate(t.context, t.english);
    EXPECT_NE(translated, QString::fromLatin1(t.english)) << t.context << " " << t.english;
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Anuluj");
  QCoreApplication::removeTranslator(polish);
  delete polish;
}

TEST_F(GuiTest, WindowHasItsOwnIcon) {
  const QIcon icon = root->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(64, 64).isNull());
}

}  // namespace
