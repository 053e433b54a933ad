#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>

class QPushButton;

// A push button with a menu as accessibility tools see it: its menu's
// entries are its children (MenuEntryAccessible), and "ShowMenu" returns at
// once instead of holding the tool's call until the menu closes.
class MenuButtonAccessible : public QAccessibleWidget {
 public:
  explicit MenuButtonAccessible(QPushButton* button);
  ~MenuButtonAccessible() override;

  // For QAccessible::installFactory: this interface for every push button
  // that has a menu, nothing for other objects.
  static QAccessibleInterface* create(const QString& class_name, QObject* object);
  // Call after giving `button` its menu: the interface Qt made when the
  // button got its text knew of no menu and is dropped, so the next query
  // makes this one.
  static void menu_set(QPushButton* button);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& action_name) override;

 private:
  QPushButton* button() const;
  void forget_entries() const;

  // One registered entry per action, made when first asked for.
  mutable QList<QAccessible::Id> entries_;
};
