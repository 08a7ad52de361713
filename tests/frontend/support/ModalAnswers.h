// Answers a sequence of modal dialogs a test provokes, in order, as a person would: each answer
// runs on the next modal widget the application shows (answerModal in ModalAnswer.h answers a
// single dialog of a known type). A modal widget beyond the answers is rejected
// and counted, so an unexpected question fails the test instead of blocking it. Of several
// live objects, only the one made last answers.
#pragma once

#include <functional>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

class ModalAnswers : public QObject {
public:
  using Answer = std::function<void(QWidget*)>;

  explicit ModalAnswers(QList<Answer> answers) : pending(std::move(answers)) {
    connect(&timer, &QTimer::timeout, this, &ModalAnswers::poll);
    timer.start(10);
    live().append(this);
  }
  ~ModalAnswers() override { live().removeOne(this); }

  int unanswered() const { return int(pending.size()); }
  int unexpected() const { return extra; }
  // Window titles of the dialogs answered, in order, and the texts of the message boxes.
  QStringList titles;
  QStringList texts;

  static Answer press(QMessageBox::StandardButton button) {
    return [button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->button(button)) box->button(button)->click();
    };
  }
  static Answer chooseFile(const QString& path, QString* filter = nullptr) {
    return [path, filter](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) return;
      if (filter) *filter = d->nameFilters().join(QStringLiteral(";;"));
      d->selectFile(path);
      QMetaObject::invokeMethod(d, "accept");
    };
  }
  static Answer reject() {
    return [](QWidget* w) {
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    };
  }

private:
  static QList<ModalAnswers*>& live() {
    static QList<ModalAnswers*> objects;
    return objects;
  }

  void poll() {
    if (live().last() != this) return;
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == handled) return;
    handled = w;
    titles.append(w->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(w)) texts.append(box->text());
    if (pending.isEmpty()) {
      ++extra;
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      return;
    }
    const Answer a = pending.takeFirst();
    a(w);
  }

  QTimer timer;
  QList<Answer> pending;
  QPointer<QWidget> handled;
  int extra = 0;
};
