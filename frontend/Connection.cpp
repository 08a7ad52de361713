// Kernel connections: the handshake, line and block framing, and their time limits. Failures
// go to the debug stream; callers report them in their own words.
#include "Connection.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QThread>

#include "ScriptFile.h"

namespace {

bool inMainThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// The end of the first whole line in the buffered bytes: after its LF, or, when no LF has come,
// after a NUL; -1 when neither has arrived.
qsizetype lineEnd(const QByteArray& buffered) {
  const qsizetype lf = buffered.indexOf('\n');
  if (lf >= 0) return lf + 1;
  const qsizetype nul = buffered.indexOf('\0');
  return nul >= 0 ? nul + 1 : -1;
}

void waitUntilWritten(Socket* socket) {
  while (socket->bytesToWrite() > 0) {
    if (!socket->waitForBytesWritten(kReadWriteTimeoutMs)) {
      qDebug() << "Socket error: timed out";
      return;
    }
  }
}

}  // namespace

qint64 Socket::readLineData(char* data, qint64 maxSize) {
  qint64 n = 0;
  while (n < maxSize) {
    char c;
    if (read(&c, 1) != 1) break;
    data[n++] = c;
    if (c == '\n' || c == '\0') break;
  }
  return n;
}

Socket* connectToKernel(KernelLogin login, int code) {
  if (login.user.isEmpty() || login.passwd.isEmpty()) return nullptr;
  auto* socket = new Socket;
  socket->connectToHost(login.host, quint16(login.port), QIODevice::ReadWrite);
  if (!socket->waitForConnected(kConnectTimeoutMs)) {
    if (inMainThread())
      QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"),
                            QStringLiteral("Cannot connect to the specified host"), QMessageBox::Ok);
    delete socket;
    return nullptr;
  }
  writeLine(QString::number(code) + login.user, socket);
  writeLine(login.passwd, socket);
  return socket;
}

QString readLine(Socket* socket) {
  qsizetype end = lineEnd(socket->peek(socket->bytesAvailable()));
  // Lines that arrived before the kernel closed are still the kernel's.
  if (end < 0 && socket->state() == QAbstractSocket::UnconnectedState) return QString();
  while (end < 0) {
    if (socket->bytesAvailable() > kMaxLineBytes) {
      qDebug() << "Socket error: line too long";
      return QString();
    }
    // A line whose end has not come is not a line yet: wait for the rest.
    if (!socket->waitForReadyRead(kReadWriteTimeoutMs)) {
      qDebug() << "Socket error:" << socket->errorString();
      return QString();
    }
    end = lineEnd(socket->peek(socket->bytesAvailable()));
  }
  QByteArray line = socket->read(end);
  const qsizetype nul = line.indexOf('\0');
  if (nul >= 0) line.truncate(nul);
  return QString::fromLatin1(line).trimmed();
}

void writeLine(const QString& text, Socket* socket) {
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    qDebug() << "Socket error: not connected";
    return;
  }
  socket->write(scriptToBytes(text) + "\r\n");
  waitUntilWritten(socket);
}

QByteArray readBlock(Socket* socket) {
  const QString sizeLine = readLine(socket);
  bool ok = false;
  const qlonglong size = sizeLine.toLongLong(&ok);
  // A negative size is as invalid as one that is not a number.
  if (!ok || size < 0 || size > std::min<qlonglong>(std::numeric_limits<qint32>::max(), kMaxBlockBytes)) {
    qDebug() << "Socket error: invalid buffer length";
    return QByteArray();
  }
  while (socket->bytesAvailable() < size) {
    if (!socket->waitForReadyRead(kReadWriteTimeoutMs)) {
      qDebug() << "Socket error:" << socket->errorString();
      return QByteArray();
    }
  }
  QByteArray bytes = socket->read(size);
  if (bytes.isNull()) bytes = QByteArray("");  // an empty block is empty, not missing
  return bytes;
}

void writeBlock(const QByteArray& bytes, Socket* socket) {
  writeLine(QString::number(bytes.size()), socket);
  socket->write(bytes);
  waitUntilWritten(socket);
}
