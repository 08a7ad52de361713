// The client side of every kernel exchange: one TCP connection per operation, its login lines,
// and blocking line and block reads and writes, each wait bounded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include "KernelLogin.h"

inline constexpr int kConnectTimeoutMs = 5000;
inline constexpr int kReadWriteTimeoutMs = 30000;
// The kernel's longest line is its list of function names, a few kilobytes; a peer that sends
// more without a line end is not followed any further.
inline constexpr qsizetype kMaxLineBytes = 1 << 20;
// What the front end accepts of the kernel's counts and sizes before it allocates anything: far
// above any real script, pattern or parameter list, far below what would exhaust the desktop.
inline constexpr qint64 kMaxBlockBytes = qint64(256) << 20;
inline constexpr qint64 kMaxSnapshotBytes = qint64(256) << 20;
inline constexpr int kMaxParameterCount = 1 << 20;
inline constexpr int kMaxSessionFiles = 100000;

// A TCP socket whose lines end at a LF or at a NUL byte.
class Socket : public QTcpSocket {
  Q_OBJECT

public:
  using QTcpSocket::QTcpSocket;

protected:
  qint64 readLineData(char* data, qint64 maxSize) override;
};

// A connected socket with the request's two login lines sent, or null: when the login has no
// user or password (nothing shown), or when no connection was made in time (an "Error" box in
// the main thread). The caller owns the socket.
Socket* connectToKernel(KernelLogin login, int code);

// One whole line without its white space at both ends; null when no whole line is buffered and
// the socket is not connected (a line the kernel sent before it closed is still read), when
// the line's end (LF, or a NUL) did not arrive within the time limit of a wait, or the line
// grew beyond kMaxLineBytes.
QString readLine(Socket* socket);
// The text in Latin-1 ("?" for other characters) and CR LF.
void writeLine(const QString& text, Socket* socket);
// A block: its decimal size line, then that many bytes; null on failure or when the size is
// beyond kMaxBlockBytes.
QByteArray readBlock(Socket* socket);
void writeBlock(const QByteArray& bytes, Socket* socket);
