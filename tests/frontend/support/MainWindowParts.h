// What the tests that drive the whole main window look up in it: a command by its text and the
// kernel's output as the user sees it.
#pragma once

#include <QAction>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

inline QAction* windowAction(const QWidget& window, const QString& text) {
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

inline QString kernelLog(const QWidget& window) {
  return window.findChild<QPlainTextEdit*>("kernelOutputEdit")->toPlainText();
}
