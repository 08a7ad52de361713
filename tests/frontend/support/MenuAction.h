// Finds a menu entry by its text, looking into submenus, as a user reads down a menu.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

inline QAction* findAction(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) {
      return action;
    }
    if (action->menu()) {
      if (QAction* found = findAction(action->menu(), text)) {
        return found;
      }
    }
  }
  return nullptr;
}
