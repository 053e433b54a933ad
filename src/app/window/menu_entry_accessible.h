#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QPushButton;

// One entry of a push button's menu as accessibility tools see it: a menu
// item named by its text, a child of the button, pressable while the menu is
// closed. Qt shows the entries only inside the open menu, a popup that
// AT-SPI lists nowhere; this keeps them reachable from the button.
class MenuEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuEntryAccessible(QPushButton* button, QAction* action);

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  void doAction(const QString& action_name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QPushButton> button_;
  QPointer<QAction> action_;
};
