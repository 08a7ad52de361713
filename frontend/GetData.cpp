// The data download thread: a DataRequest connection, the snapshot read in bounded pieces
// straight into the curves' storage, and one done signal or log lines.
#include "GetData.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include <QDeadlineTimer>
#include <QtEndian>

#include "Connection.h"

namespace {

constexpr int kDataRequestCode = 1;
// Waits are cut into slices so that a window that closes need not wait out a slow kernel.
constexpr int kWaitSliceMs = 100;

enum class Wait { ready, closed, timedOut, interrupted };

// Waits until at least n bytes are buffered, at most kReadWriteTimeoutMs.
Wait waitBuffered(Socket& socket, qint64 n, const QThread& thread) {
  QDeadlineTimer deadline(kReadWriteTimeoutMs);
  while (socket.bytesAvailable() < n) {
    if (thread.isInterruptionRequested()) return Wait::interrupted;
    if (socket.state() == QAbstractSocket::UnconnectedState) return Wait::closed;
    if (deadline.hasExpired()) return Wait::timedOut;
    socket.waitForReadyRead(kWaitSliceMs);
  }
  return Wait::ready;
}

// Waits until a whole line is buffered, as waitBuffered does for bytes.
Wait waitLine(Socket& socket, const QThread& thread) {
  QDeadlineTimer deadline(kReadWriteTimeoutMs);
  for (;;) {
    const QByteArray buffered = socket.peek(socket.bytesAvailable());
    if (buffered.contains('\n') || buffered.contains('\0') || buffered.size() > kMaxLineBytes) return Wait::ready;
    if (thread.isInterruptionRequested()) return Wait::interrupted;
    if (socket.state() == QAbstractSocket::UnconnectedState) return Wait::closed;
    if (deadline.hasExpired()) return Wait::timedOut;
    socket.waitForReadyRead(kWaitSliceMs);
  }
}

double readDouble(Socket& socket) {
  char bytes[8];
  socket.read(bytes, sizeof bytes);
  return qFromLittleEndian<double>(bytes);
}

// A count sent as a double: its integer part when it lies in 0 .. limit, else -1.
qint64 countOf(double value, qint64 limit) {
  if (!std::isfinite(value) || value < 0 || value > double(limit)) return -1;
  return qint64(value);
}

}  // namespace

GetData::GetData(int iteration, int step, KernelLogin login, QString session, QObject* parent)
    : QThread(parent), iteration(iteration), step(step), login(std::move(login)), session(std::move(session)) {}

GetData::~GetData() {
  requestInterruption();
  wait();
}

void GetData::run() {
  std::unique_ptr<Socket> socket(connectToKernel(login, kDataRequestCode));
  if (!socket) {
    emit log(QStringLiteral("Error on get data: could not connect to kernel"));
    return;
  }
  writeLine(session, socket.get());
  if (waitLine(*socket, *this) == Wait::interrupted) return;
  const QString reply = readLine(socket.get());
  if (reply != QLatin1String("OK")) {
    emit log(QStringLiteral("Error on get data: 'OK' expected, got '") + reply + QLatin1Char('\''));
    socket->abort();
    return;
  }
  // Every failure below ends the download with one log line.
  const auto fail = [&](Wait w, const char* shortText) {
    if (w == Wait::interrupted) return;
    emit log(QLatin1String(w == Wait::timedOut ? "Error on get data: connection timed out" : shortText));
    socket->abort();
  };

  Wait w = waitBuffered(*socket, 4, *this);
  if (w != Wait::ready) {
    // The kernel closes at once when the session has no data yet.
    return fail(w, "Error on get data: no data available");
  }
  char sizeBytes[4];
  socket->read(sizeBytes, sizeof sizeBytes);
  const qint64 byteCount = qFromLittleEndian<qint32>(sizeBytes);
  if (byteCount < 8 || byteCount > kMaxSnapshotBytes || byteCount % 8 != 0)
    return fail(Wait::closed, "Error on get data: invalid data size");
  // The doubles the kernel announced and has not sent yet: every count below must fit in them.
  qint64 doublesLeft = byteCount / 8;

  if ((w = waitBuffered(*socket, 8, *this)) != Wait::ready)
    return fail(w, "Error on get data: insufficient data available");
  const qint64 objectCount = countOf(readDouble(*socket), doublesLeft - 1);
  if (objectCount < 0) return fail(Wait::closed, "Error on get data: invalid number of fit objects");
  doublesLeft -= 1;

  Torv::MinObjects result;
  for (qint64 j = 0; j < objectCount; ++j) {
    if ((w = waitBuffered(*socket, 8, *this)) != Wait::ready)
      return fail(w, "Error on get data: insufficient data available");
    const qint64 n = countOf(readDouble(*socket), (doublesLeft - 1) / 3);
    if (n < 0) return fail(Wait::closed, "Error on get data: invalid number of points");
    doublesLeft -= 3 * n + 1;
    MinObj object;
    // In the order of the wire: abscissae, observed, calculated.
    for (QVector<double>* v : {&object.x, &object.data, &object.fit}) {
      if ((w = waitBuffered(*socket, 8 * n, *this)) != Wait::ready)
        return fail(w, "Error on get data: insufficient data available");
      v->resize(n);
      socket->read(reinterpret_cast<char*>(v->data()), 8 * n);
      if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        for (double& d : *v) d = qFromLittleEndian(d);
    }
    result.append(std::move(object));
  }
  emit done(this, iteration, step, result);
  socket->disconnectFromHost();
}
