// Script file bytes: Latin-1 both ways, line ends, the NUL cut, and a save that fails without
// touching the file it would have replaced.
#include <csignal>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptFile.h"

class ScriptFileTest : public QObject {
  Q_OBJECT

private slots:
  void reading_data();
  void reading();
  void writing_data();
  void writing();
  void failedSaveLeavesNoTrace();
  void failedWriteKeepsTheOldFile();
};

// Rows pair raw file bytes with the text scriptFromBytes must return; CR LF and a lone CR each
// become one LF.
void ScriptFileTest::reading_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("expected");
  QTest::newRow("LF") << QByteArray("a\nb\n") << QString("a\nb\n");
  QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QString("a\nb\n");
  QTest::newRow("CR alone") << QByteArray("a\rb") << QString("a\nb");
  // The length 15 keeps the NUL and the seven bytes after it; the char-pointer constructor alone
  // would stop at the NUL and leave nothing to cut.
  QTest::newRow("text ends at NUL") << QByteArray("par a 1\0par b 2", 15) << QString("par a 1");
  // Latin-1: byte 0xE9 is U+00E9, 0xB5 is U+00B5.
  QTest::newRow("bytes above 127") << QByteArray("caf\xe9 \xb5m") << QString::fromUtf8("caf\u00e9 \u00b5m");
}

void ScriptFileTest::reading() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, expected);
  QCOMPARE(scriptFromBytes(bytes), expected);
}

void ScriptFileTest::writing_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("lines") << QString("a\nb") << QByteArray("a\nb");
  QTest::newRow("Latin-1 letters") << QString::fromUtf8("caf\u00e9") << QByteArray("caf\xe9");
  QTest::newRow("outside Latin-1") << QString::fromUtf8("\u03b1=1") << QByteArray("?=1");
  // U+1F600 is two UTF-16 units in the QString, yet only one '?' is expected.
  QTest::newRow("outside the basic plane is one character") << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
}

void ScriptFileTest::writing() {
  QFETCH(QString, text);
  QFETCH(QByteArray, expected);
  QCOMPARE(scriptToBytes(text), expected);
}

// The second save names a file in a subdirectory that does not exist; the listing then shows no
// temporary or partial file left beside a.inp.
void ScriptFileTest::failedSaveLeavesNoTrace() {
  QTemporaryDir dir;
  const QString good = dir.filePath("a.inp");
  QCOMPARE(saveScript(good, "par a 1\n"), SaveResult::saved);
  QFile f(good);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("par a 1\n"));
  QCOMPARE(saveScript(dir.filePath("missing/b.inp"), "x"), SaveResult::cannotOpen);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.inp"});
}

void ScriptFileTest::failedWriteKeepsTheOldFile() {
  QTemporaryDir dir;
  const QString name = dir.filePath("a.inp");
  const QByteArray old = "par a 1\n";
  QCOMPARE(saveScript(name, QString::fromLatin1(old)), SaveResult::saved);
  // A file-size limit makes the write itself fail part way, as a full disk would.
  rlimit saved{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ ends the process by default when a write passes the file-size limit; with it ignored,
  // the write fails with an error instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 64 bytes holds the 8-byte old file but stops the 4096-byte new text part way.
  small.rlim_cur = 64;
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  const SaveResult r = saveScript(name, QString(4096, QChar('x')));
  // Limit and handler are put back before any QCOMPARE, since a failing QCOMPARE returns from the
  // slot and would leave the small limit on every later test.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  QCOMPARE(r, SaveResult::cannotWrite);
  QFile f(name);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), old);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.inp"});
}

QTEST_MAIN(ScriptFileTest)
#include "ScriptFile_test.moc"
