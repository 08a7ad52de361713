// Answers a modal dialog from inside its own event loop, as a user at the screen would.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls `answer` with the next visible modal widget of type T. The check is queued again
// while another dialog is still closing or T has not opened yet; never waits on a clock.
template <class T>
void answerModal(std::function<void(T*)> answer, int passesLeft = 10000) {
  QTimer::singleShot(0, qApp, [answer = std::move(answer), passesLeft]() mutable {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      answer(dialog);
    } else if (passesLeft > 0) {
      answerModal<T>(std::move(answer), passesLeft - 1);
    }
  });
}
