// The login file: its five fields, older and shorter forms, the defaults written when it is
// missing, its owner-only mode, and its path fixed at start-up.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "KernelLogin.h"

class KernelLoginTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void parsing_data();
  void parsing();
  void missingFileGetsDefaults();
  void writtenFileIsOwnerOnlyAndReadsBack();

private:
  QTemporaryDir dir;
  QString start;
};

// The login file is login.ini in the folder that was current at start-up. Every later test uses
// start, while the current folder stays at elsewhere.
void KernelLoginTest::initTestCase() {
  QDir::setCurrent(dir.path());
  start = dir.filePath("login.ini");
  QCOMPARE(loginFilePath(), start);
  // A file dialog moving the current folder does not move the login file.
  QDir(dir.path()).mkdir("elsewhere");
  QDir::setCurrent(dir.filePath("elsewhere"));
  QCOMPARE(loginFilePath(), start);
}

// Fields go one per line in order: host, port, user, password and flag. Only the exact word false
// leaves the login unfixed, so a missing or differently spelled flag fixes it. A missing field
// reads as empty text or port 0.
void KernelLoginTest::parsing_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("passwd");
  QTest::addColumn<bool>("fixed");
  QTest::newRow("five fields") << QByteArray("kernel.lab\n5433\nalice\nsecret\nfalse\n") << "kernel.lab" << 5433
                               << "alice" << "secret" << false;
  QTest::newRow("CR LF lines") << QByteArray("h\r\n1\r\nu\r\np\r\nfalse\r\n") << "h" << 1 << "u" << "p" << false;
  QTest::newRow("a blank inside a field shifts nothing")
      << QByteArray("h\n2\nu\nmy secret\nfalse\n") << "h" << 2 << "u" << "my secret" << false;
  QTest::newRow("any other flag word is fixed") << QByteArray("h\n2\nu\np\nFalse\n") << "h" << 2 << "u" << "p" << true;
  // A port must be a number as a whole; a leading letter makes it 0.
  QTest::newRow("port that is no number") << QByteArray("h\nx1\nu\np\nfalse\n") << "h" << 0 << "u" << "p" << false;
  // A text without line feeds is split at blanks instead.
  QTest::newRow("old word form") << QByteArray("h 7 u p false") << "h" << 7 << "u" << "p" << false;
  QTest::newRow("four lines are fixed") << QByteArray("h\n8\nu\np\n") << "h" << 8 << "u" << "p" << true;
  QTest::newRow("short file") << QByteArray("h\n") << "h" << 0 << "" << "" << true;
  QTest::newRow("empty file") << QByteArray() << "" << 0 << "" << "" << true;
}

void KernelLoginTest::parsing() {
  QFETCH(QByteArray, text);
  QFETCH(QString, host);
  QFETCH(int, port);
  QFETCH(QString, user);
  QFETCH(QString, passwd);
  QFETCH(bool, fixed);
  const KernelLogin l = parseLogin(text);
  QCOMPARE(l.host, host);
  QCOMPARE(l.port, port);
  QCOMPARE(l.user, user);
  QCOMPARE(l.passwd, passwd);
  QCOMPARE(l.fixedLogin, fixed);
}

// With no file, loadLogin puts the defaults into the global kernelLogin and writes them back in
// the five-line form.
void KernelLoginTest::missingFileGetsDefaults() {
  QFile::remove(start);
  loadLogin();
  QCOMPARE(kernelLogin.host, QString("localhost"));
  QCOMPARE(kernelLogin.port, 5432);
  QCOMPARE(kernelLogin.user, QString("username"));
  QCOMPARE(kernelLogin.passwd, QString("tulipbox"));
  QVERIFY(!kernelLogin.fixedLogin);
  QFile f(start);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("localhost\n5432\nusername\ntulipbox\nfalse\n"));
}

// saveLogin must replace an older, other-readable file so that its mode ends up exactly 0600.
// Masking with 07777 also checks the set-id and sticky bits.
void KernelLoginTest::writtenFileIsOwnerOnlyAndReadsBack() {
  // An existing file readable by everyone is replaced by an owner-only one.
  QFile old(start);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("x\n");
  old.close();
  QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
  // Blanks in host and password survive the round trip because each field has its own line.
  const KernelLogin l{"my host", 6000, "bob", "pass word", false};
  QVERIFY(saveLogin(l));
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(start).constData(), &st), 0);
  QCOMPARE(int(st.st_mode & 07777), 0600);
  loadLogin();
  QCOMPARE(kernelLogin.host, l.host);
  QCOMPARE(kernelLogin.port, l.port);
  QCOMPARE(kernelLogin.passwd, l.passwd);
  QVERIFY(!kernelLogin.fixedLogin);
}

QTEST_MAIN(KernelLoginTest)
#include "KernelLogin_test.moc"
