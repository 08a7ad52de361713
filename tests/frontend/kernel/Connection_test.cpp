// Kernel connections from the front end: the handshake against the real kernel with a right and
// a wrong password, a kernel that is not there, and a peer that sends its lines and blocks in
// pieces with pauses, cut at NUL bytes or not at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <QTest>

#include "ModalAnswers.h"
#include "CKernelProcess.h"
#include "Connection.h"

namespace {

// A peer on a free loopback port that accepts one connection, sends its chunks with a pause
// before each but the first, and closes, or with holdOpen waits for the client to close first.
class PiecewisePeer {
public:
  explicit PiecewisePeer(QList<QByteArray> chunks, bool holdOpen = false) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    portNumber = ntohs(a.sin_port);
    worker = std::thread([this, chunks, holdOpen] {
      const int c = ::accept(listener, nullptr, nullptr);
      for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::send(c, chunks[i].constData(), size_t(chunks[i].size()), MSG_NOSIGNAL);
      }
      if (holdOpen) {
        char b;
        while (::recv(c, &b, 1, 0) > 0) {
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ::close(c);
    });
  }
  ~PiecewisePeer() {
    worker.join();
    ::close(listener);
  }
  int port() const { return portNumber; }

private:
  int listener = -1;
  int portNumber = 0;
  std::thread worker;
};

KernelLogin loginAt(int port, const QString& user = "alice", const QString& passwd = "secret") {
  return KernelLogin{"127.0.0.1", port, user, passwd, false};
}

}  // namespace

class ConnectionTest : public QObject {
  Q_OBJECT

private slots:
  void handshakeWithTheKernel_data();
  void handshakeWithTheKernel();
  void noKernelShowsOneBox();
  void emptyLoginMakesNoAttempt();
  void piecewisePeer_data();
  void piecewisePeer();
  void endlessLineIsRefusedAtItsBound();
};

void ConnectionTest::handshakeWithTheKernel_data() {
  QTest::addColumn<QString>("passwd");
  QTest::addColumn<QStringList>("replies");
  QTest::newRow("right password lists the sessions") << "secret" << QStringList{"OK", "<SESSIONS>", "</SESSIONS>"};
  QTest::newRow("wrong password is refused") << "wrong" << QStringList{"Invalid user name or password?"};
}

void ConnectionTest::handshakeWithTheKernel() {
  QFETCH(QString, passwd);
  QFETCH(QStringList, replies);
  if (!std::filesystem::exists(std::filesystem::path(VARN_BIN_DIR) / "Varn2")) QSKIP("no kernel in this build");
  CKernelProcess kernel;
  QVERIFY2(kernel.start(), kernel.console().c_str());
  std::unique_ptr<Socket> s(connectToKernel(loginAt(kernel.port(), "alice", passwd), 2));
  QVERIFY(s);
  for (const QString& expected : replies) QCOMPARE(readLine(s.get()), expected);
}

void ConnectionTest::noKernelShowsOneBox() {
  const int port = freeLoopbackPort();  // nothing listens there
  ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
  std::unique_ptr<Socket> s(connectToKernel(loginAt(port), 2));
  QVERIFY(!s);
  QCOMPARE(answers.titles, QStringList{"Error"});
  QCOMPARE(answers.unexpected(), 0);
}

void ConnectionTest::emptyLoginMakesNoAttempt() {
  PiecewisePeer peer({QByteArray("OK\r\n")});
  ModalAnswers none({});
  QVERIFY(!connectToKernel(loginAt(peer.port(), "", "secret"), 2));
  QVERIFY(!connectToKernel(loginAt(peer.port(), "alice", ""), 2));
  QCOMPARE(none.titles, QStringList());
  // Let the peer's accept end.
  std::unique_ptr<Socket> s(connectToKernel(loginAt(peer.port()), 2));
  QVERIFY(s);
}

void ConnectionTest::piecewisePeer_data() {
  QTest::addColumn<QList<QByteArray>>("chunks");
  QTest::addColumn<bool>("block");  // read a block instead of lines
  QTest::addColumn<QList<QByteArray>>("expected");  // "<null>" for a failed read
  const QByteArray null = "<null>";
  QTest::newRow("line in pieces") << QList<QByteArray>{"O", "K", "\r\n"} << false << QList<QByteArray>{"OK"};
  QTest::newRow("two lines in one piece") << QList<QByteArray>{"a\r\nb\r\n"} << false << QList<QByteArray>{"a", "b"};
  QTest::newRow("blank line is empty, not missing") << QList<QByteArray>{"   \r\n"} << false << QList<QByteArray>{""};
  QTest::newRow("NUL cuts a line") << QList<QByteArray>{QByteArray("ab\0cd\r\nnext\r\n", 13)} << false
                                   << QList<QByteArray>{"ab", "next"};
  QTest::newRow("NUL ends a line without LF") << QList<QByteArray>{QByteArray("ab\0", 3), "cd\r\n"} << false
                                              << QList<QByteArray>{"ab", "cd"};
  QTest::newRow("a partial line is not a line") << QList<QByteArray>{"part"} << false << QList<QByteArray>{null};
  QTest::newRow("block in pieces") << QList<QByteArray>{"5\r\nab", "cde"} << true << QList<QByteArray>{"abcde"};
  QTest::newRow("empty block") << QList<QByteArray>{"0\r\n"} << true << QList<QByteArray>{""};
  QTest::newRow("size with a letter") << QList<QByteArray>{"1x\r\nabc"} << true << QList<QByteArray>{null};
  QTest::newRow("size beyond 32 bits") << QList<QByteArray>{"2147483648\r\n"} << true << QList<QByteArray>{null};
  QTest::newRow("negative size") << QList<QByteArray>{"-1\r\n"} << true << QList<QByteArray>{null};
  QTest::newRow("block cut short") << QList<QByteArray>{"5\r\nab"} << true << QList<QByteArray>{null};
}

void ConnectionTest::piecewisePeer() {
  QFETCH(QList<QByteArray>, chunks);
  QFETCH(bool, block);
  QFETCH(QList<QByteArray>, expected);
  PiecewisePeer peer(chunks);
  std::unique_ptr<Socket> s(connectToKernel(loginAt(peer.port()), 2));
  QVERIFY(s);
  for (const QByteArray& want : expected) {
    if (block) {
      const QByteArray got = readBlock(s.get());
      QCOMPARE(got.isNull() ? QByteArray("<null>") : got, want);
    } else {
      const QString got = readLine(s.get());
      QCOMPARE(got.isNull() ? QByteArray("<null>") : got.toLatin1(), want);
    }
  }
}

void ConnectionTest::endlessLineIsRefusedAtItsBound() {
  // The peer stays connected, so only the bound can end the read.
  PiecewisePeer peer({QByteArray(kMaxLineBytes, 'a'), QByteArray(1024, 'a')}, true);
  std::unique_ptr<Socket> s(connectToKernel(loginAt(peer.port()), 2));
  QVERIFY(s);
  QVERIFY(readLine(s.get()).isNull());
  // Refused at the bound, not after a wait that timed out.
  QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
  QVERIFY(s->error() != QAbstractSocket::SocketTimeoutError);
  s->close();
}

QTEST_MAIN(ConnectionTest)
#include "Connection_test.moc"
