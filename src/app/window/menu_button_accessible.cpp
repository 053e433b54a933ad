/*
 * Presents a push button's menu to accessibility tools, taking the number and order of children
 * from the menu's current actions. An entry is made on first request and registered with Qt, which
 * then owns it; entries_ keeps just the ids, 0 marking a slot not yet asked for. Qt caches one
 * interface per object, so menu_set() must follow the attaching of a menu.
 */
#include "window/menu_button_accessible.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "window/menu_entry_accessible.h"

MenuButtonAccessible::MenuButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

// Qt's cache owns the registered entries, so without this they would outlive the button's
// interface.
MenuButtonAccessible::~MenuButtonAccessible() { forget_entries(); }

QAccessibleInterface* MenuButtonAccessible::create(const QString&, QObject* object) {
  auto* button = qobject_cast<QPushButton*>(object);
  // On null Qt tries its other factories, so a button without a menu keeps the standard interface.
  return button && button->menu() ? new MenuButtonAccessible(button) : nullptr;
}

void MenuButtonAccessible::menu_set(QPushButton* button) {
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

QPushButton* MenuButtonAccessible::button() const { return static_cast<QPushButton*>(widget()); }

void MenuButtonAccessible::forget_entries() const {
  for (const QAccessible::Id id : entries_) {
    if (id) QAccessible::deleteAccessibleInterface(id);
  }
  entries_.clear();
}

int MenuButtonAccessible::childCount() const {
  const QMenu* menu = button()->menu();
  return menu ? static_cast<int>(menu->actions().size()) : 0;
}

QAccessibleInterface* MenuButtonAccessible::child(int index) const {
  const QMenu* menu = button()->menu();
  if (!menu || index < 0 || index >= menu->actions().size()) return nullptr;
  // Entries follow the menu: a changed menu gets new ones.
  if (entries_.size() != menu->actions().size()) {
    forget_entries();
    entries_.resize(menu->actions().size(), 0);
  }
  // A reference, so the new id lands in the list: with three actions, child(1) turns {0, 0, 0}
  // into {0, id, 0}, and later calls reuse it.
  QAccessible::Id& id = entries_[index];
  if (!id) id = QAccessible::registerAccessibleInterface(new MenuEntryAccessible(button(), menu->actions()[index]));
  return QAccessible::accessibleInterface(id);
}

int MenuButtonAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (int i = 0; i < entries_.size(); ++i) {
    // Matches only entries that child() has already made.
    if (entries_[i] && QAccessible::accessibleInterface(entries_[i]) == child) return i;
  }
  return -1;
}

QAccessible::State MenuButtonAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.hasPopup = true;
  state.pressed = button()->isDown();
  return state;
}

QStringList MenuButtonAccessible::actionNames() const {
  QStringList names = QAccessibleWidget::actionNames();
  if (button()->isEnabled()) names.prepend(showMenuAction());
  return names;
}

void MenuButtonAccessible::doAction(const QString& action_name) {
  if (action_name != showMenuAction()) {
    QAccessibleWidget::doAction(action_name);
    return;
  }
  // A tool may call this without reading actionNames() first, so the check is repeated.
  if (!button()->isEnabled()) return;
  // The menu runs its own event loop; opened later, the tool's call returns.
  QTimer::singleShot(0, button(), &QPushButton::showMenu);
}
