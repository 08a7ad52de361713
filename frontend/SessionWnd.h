// The session wizard: which kernel to talk to (unless the login is fixed) and which of the
// user's sessions on it to work on; it can start a local kernel when none answers.
#pragma once

#include <QStringList>
#include <QWizard>

#include "KernelLogin.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWizardPage;
class QShowEvent;
class Socket;


class SessionWnd : public QWizard {
  Q_OBJECT

public:
  explicit SessionWnd(QWidget* parent = nullptr);

  // The folder that holds the local kernel program and its settings; Torv's own by default.
  void setKernelFolder(const QString& folder) { kernelFolder = folder; }
  // The process id of the last local kernel started, or 0.
  qint64 localKernelPid() const { return kernelPid; }
  // The file that holds that kernel's console output.
  const QString& localKernelConsole() const { return kernelConsole; }

  static const char* const kNewSessionEntry;

public slots:
  void onSelectSession(const QString& text);
  void onSelectSessionDefinitely(QListWidgetItem* item);
  void updatePage(int id);
  void accept() override;

protected:
  // Every showing after the first starts on the first page again; with a fixed login that is
  // the sessions page, whose list is then loaded again.
  void showEvent(QShowEvent* event) override;

private:
  QWizardPage* buildLoginPage();
  QWizardPage* buildSessionsPage();
  void listSessions(Socket* socket);
  void offerLocalKernel();
  // Starts the local kernel detached; an error text with its first output when it could not
  // start or ended at once, else an empty text.
  QString startLocalKernel(const QString& program);
  KernelLogin currentLogin() const;

  QLineEdit* hostEdit = nullptr;
  QLineEdit* portEdit = nullptr;
  QLineEdit* userEdit = nullptr;
  QLineEdit* passwdEdit = nullptr;
  QListWidget* sessionList = nullptr;
  QLineEdit* sessionEdit = nullptr;
  int loginPageId = -1;
  int sessionsPageId = -1;
  QString kernelFolder;
  qint64 kernelPid = 0;
  QString kernelConsole;
  bool shownBefore = false;
};
