// The login every connection to the kernel uses, kept in "login.ini" beside where Torv starts.
#pragma once

#include <QString>

struct KernelLogin {
  QString host;
  int port = 0;
  QString user;
  QString passwd;
  // A fixed login cannot be changed in Torv: the wizard shows no login page and never writes
  // the file.
  bool fixedLogin = false;
};

// The process-wide login and the chosen session.
extern KernelLogin kernelLogin;
extern QString sessionName;

inline constexpr int kDefaultKernelPort = 5432;

// The login file, resolved against the current folder once, at start-up: file dialogs move the
// current folder later.
QString loginFilePath();

// Fills kernelLogin from the login file, or with the defaults, which it then writes.
void loadLogin();
// Reads a login file's text: one field per line (host, port, user, password, fixed flag); a file
// of fewer than five lines is read as blank-separated words, as older files were. The port is 0
// when it is not a number; the login is fixed unless the fifth field is exactly "false".
KernelLogin parseLogin(const QByteArray& text);
// Writes the five lines, atomically and readable by the owner only (the file holds a password).
bool saveLogin(const KernelLogin& login);
