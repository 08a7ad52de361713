// The download of one history step's curves: a thread of its own asks the kernel for the
// session's data snapshot and hands the curves back only through queued signals.
#pragma once

#include <QString>
#include <QThread>

#include "KernelLogin.h"
#include "TorvTypes.h"

class GetData : public QThread {
  Q_OBJECT

public:
  // The login and the session are copied here: the thread never reads the program's own.
  GetData(int iteration, int step, KernelLogin login, QString session, QObject* parent);
  // Asks the thread to give up and waits for it.
  ~GetData() override;

signals:
  void log(const QString& text);
  void done(GetData* download, int iteration, int step, Torv::MinObjects objects);

protected:
  void run() override;

private:
  const int iteration;
  const int step;
  const KernelLogin login;
  const QString session;
};
