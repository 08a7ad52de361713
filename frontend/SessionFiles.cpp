// Get init files and Get output files: the session's files copied into a folder the user
// chooses, each under its plain name only, each written whole or not at all.
#include "SessionFiles.h"

#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include "Connection.h"
#include "KernelLogin.h"
#include "MainWnd.h"

namespace {

// Passed to connectToKernel with the login; onGetInitFiles sends 7 and onGetOutFiles sends 8, and
// the kernel's reply protocol is the same for both.
enum RequestCode { getInitFilesCode = 7, getOutFilesCode = 8 };

// A name line equal to this ends the listing; it is matched before any other check, so it is never
// taken as a file.
const char* const kEndOfListing = "###END";

}  // namespace

// Applied to names sent by the kernel before they are joined to the chosen folder: "run.out"
// passes, while "../run.out" and "sub\run.out" fail.
bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void MainWnd::onGetInitFiles() { fetchSessionFiles(getInitFilesCode); }

void MainWnd::onGetOutFiles() { fetchSessionFiles(getOutFilesCode); }

// The exchange goes: the session name out, an OK line back, then pairs of a name line and a
// content block until the end marker. The folder is asked only after OK, so a refused session
// shows no dialog. Every failure aborts the socket; only the normal end disconnects.
void MainWnd::fetchSessionFiles(int code) {
  std::unique_ptr<Socket> socket(connectToKernel(kernelLogin, code));
  if (!socket) return;
  const auto error = [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("Error"), text); };
  writeLine(sessionName, socket.get());
  const QString reply = readLine(socket.get());
  if (reply != QLatin1String("OK")) {
    error(QStringLiteral("Invalid kernel response: 'OK' expected, '") + reply + QStringLiteral("'found instead"));
    socket->abort();
    return;
  }
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder where to save files"),
                                                           QDir::currentPath(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) {
    socket->abort();
    return;
  }
  // The next folder dialog opens here, because it starts from the current path.
  QDir::setCurrent(folder);
  for (int files = 0;; ++files) {
    const QString name = readLine(socket.get());
    if (name == QLatin1String(kEndOfListing)) break;
    if (name.isNull()) {
      error(QStringLiteral("The connection was lost before the list of files ended"));
      socket->abort();
      return;
    }
    // files counts names already read, refused ones included; with a limit of 3, the fourth name
    // stops the download before its block is read.
    if (files >= kMaxSessionFiles) {
      error(QStringLiteral("The kernel sent more than %1 files; the rest are not saved").arg(kMaxSessionFiles));
      socket->abort();
      return;
    }
    // A file the kernel cannot open ends the listing: its size line is the end marker.
    const QByteArray content = readBlock(socket.get());
    if (content.isNull()) {
      error(QStringLiteral("The kernel could not send file '") + name + QStringLiteral("'"));
      socket->abort();
      return;
    }
    // Checked only after the block is read, so a refused name still consumes its content and the
    // next line read is again a name.
    if (!isPlainFileName(name)) {
      error(QStringLiteral("File name '") + name + QStringLiteral("' refused: not a plain file name"));
      continue;
    }
    // QSaveFile writes beside the target and replaces it on commit, so a failed write leaves any
    // file already there untouched.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
      error(QStringLiteral("Can't open file '") + name + QStringLiteral("' for writing"));
      socket->abort();
      return;
    }
  }
  socket->disconnectFromHost();
}
