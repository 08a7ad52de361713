// Kernel annotations stripped from scripts, defining expressions found in them, and parameter
// declarations written back as text.
#include <QTest>

#include "KernelComments.h"

class KernelCommentsTest : public QObject {
  Q_OBJECT

private slots:
  void removal_data();
  void removal();
  void expressions_data();
  void expressions();
  void declarations_data();
  void declarations();
  void declarationsFromCellTexts();
};

// Each row pins down removeKernelComments. A span from "/+" to the next "+/" is cut. The run of
// line feeds right after it is cut too when the span opens the text, and cut down to one
// otherwise. A blank after the span ends that run. An opening without a closing is kept, with all
// that follows it.
void KernelCommentsTest::removal_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  QTest::newRow("empty") << "" << "";
  QTest::newRow("no annotation") << "par a 1\n/* keep */ b = 2\n" << "par a 1\n/* keep */ b = 2\n";
  QTest::newRow("esd behind a value") << "par a 1.5/+ esd: 0.01 +/\nb" << "par a 1.5\nb";
  // The closing "+/" may share the plus sign of the opening, so "/+/" alone is a whole span.
  QTest::newRow("slash plus slash is one span") << "a/+/b" << "ab";
  QTest::newRow("annotation ends the text") << "a/+ x +/" << "a";
  QTest::newRow("two on one line keep the line feed") << "a/+ 1 +/ b/+ 2 +/\nc" << "a b\nc";
  QTest::newRow("opening annotation takes its empty lines") << "/+\nstats\n+/\n\npar a 1" << "par a 1";
  QTest::newRow("inner annotation leaves one empty line") << "a\n/+ x +/\n\nb" << "a\n\nb";
  QTest::newRow("only line feeds directly after count") << "a/+ x +/ \n\nb" << "a \n\nb";
  // Only the last opening lacks a closing, so the first span is still cut.
  QTest::newRow("unterminated kept from its opening") << "a/+ 1 +/ b /+ open\nc" << "a b /+ open\nc";
  QTest::newRow("unterminated alone") << "/+ never closed" << "/+ never closed";
  QTest::newRow("block comments stay") << "a /* x */ b" << "a /* x */ b";
  // The refined script as the kernel returns it: statistics, then values with deviations.
  QTest::newRow("refined script")
      << "/+\nrwp: 7.45%\n+/\n\npar a 8.0e-01/+ esd: 7.7e-01 +/ min 0\npar c/+ 1.6e+00,  esd: 0.0e+00 +/ := 2*a;\n"
      << "par a 8.0e-01 min 0\npar c := 2*a;\n";
}

void KernelCommentsTest::removal() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(removeKernelComments(text), expected);
}

// findDefiningExpression returns the text between the ":=" after the name and the next semicolon.
// Comments are dropped, each run of blanks or line breaks becomes one blank, and the result is
// trimmed. An empty result means no such definition.
void KernelCommentsTest::expressions_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("statement") << "par a 1\npar c := 2*a;" << "c" << "2*a";
  QTest::newRow("blanks kept as single gaps") << "par c :=  2 * a ;" << "c" << "2 * a";
  QTest::newRow("refined form with annotation") << "par c/+ 3e0,  esd: 0e0 +/ := a^2;" << "c" << "a^2";
  // The expression stops at its own semicolon; the rest of the declaration list is not taken.
  QTest::newRow("in a declaration list") << "par a 1, c := sqrt(a); , d 2" << "c" << "sqrt(a)";
  QTest::newRow("comments dropped, lines joined") << "par c := 2*a // twice\n + b /* more */ ;" << "c" << "2*a + b";
  QTest::newRow("other name") << "par c := 2*a;" << "a" << "";
  QTest::newRow("plain value") << "par c 2" << "c" << "";
  // A match inside a comment or a string literal does not count, and the plain value that follows
  // is no definition.
  QTest::newRow("name inside a comment") << "/* par c := 1; */ par c 2" << "c" << "";
  QTest::newRow("name inside a string") << "s = \"c := 1;\" par c 2" << "c" << "";
  // The name must match as a whole word: "cc" is not "c".
  QTest::newRow("longer name") << "par cc := 1;" << "c" << "";
  QTest::newRow("no semicolon") << "par c := 2*a" << "c" << "";
}

void KernelCommentsTest::expressions() {
  QFETCH(QString, script);
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(findDefiningExpression(script, name), expected);
}

void KernelCommentsTest::declarations_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<double>("esd");
  QTest::addColumn<bool>("fixed");
  QTest::addColumn<QString>("expression");
  QTest::addColumn<QString>("expected");
  // A bound of exactly this magnitude stands for no limit and is never written.
  const double lo = -3.4028234663852886e38, hi = 3.4028234663852886e38;
  QTest::newRow("free without limits") << "a" << 1.5 << lo << hi << 0.01 << false << "" << "par a 1.5 /* esd 0.01 */\n";
  QTest::newRow("fixed with limits") << "b" << 2.0 << 0.0 << 5.0 << 0.0 << true << "" << "par !b 2 min 0 max 5\n";
  // 0.1 + 0.2 is not 0.3: its shortest exact text needs 17 digits.
  QTest::newRow("full precision") << "p" << 0.1 + 0.2 << lo << hi << 0.0 << false << "" << "par p 0.30000000000000004\n";
  QTest::newRow("negative values and small esd") << "q" << -2.5e-7 << -1.0 << hi << 1e-9 << false << ""
                                                 << "par q -2.5e-07 /* esd 1e-09 */ min -1\n";
  QTest::newRow("only an upper limit") << "r" << 3.0 << lo << 1e20 << 0.0 << false << "" << "par r 3 max 1e+20\n";
  // With an expression, " := expr;" takes the place of the value. No "!" is written although the
  // parameter is fixed, and the deviation and limits still follow.
  QTest::newRow("expression replaces the value") << "c" << 3.0 << lo << hi << 0.0 << true << "2*a"
                                                 << "par c := 2*a;\n";
  QTest::newRow("expression keeps limits") << "c" << 3.0 << 0.0 << 10.0 << 0.5 << true << "2*a"
                                           << "par c := 2*a; /* esd 0.5 */ min 0 max 10\n";
  QTest::newRow("negative esd is not written") << "s" << 1.0 << lo << hi << -1.0 << false << "" << "par s 1\n";
}

void KernelCommentsTest::declarations() {
  QFETCH(QString, name);
  QFETCH(double, value);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(double, esd);
  QFETCH(bool, fixed);
  QFETCH(QString, expression);
  QFETCH(QString, expected);
  const Parameter p{name, value, min, max, esd, static_cast<unsigned char>(fixed)};
  QCOMPARE(parameterDeclaration(p, expression), expected);
}

// The table form takes six cell texts in order: name, value, esd, min, max and state. An empty
// cell writes nothing, and the state "fixed" gives the "!". Each row yields the same text as its
// matching row in declarations_data.
void KernelCommentsTest::declarationsFromCellTexts() {
  const QString fixedRow[6] = {"b", "2", "", "0", "5", "fixed"};
  QCOMPARE(parameterDeclaration(fixedRow), QString("par !b 2 min 0 max 5\n"));
  const QString freeRow[6] = {"a", "1.5", "0.01", "", "", "free"};
  QCOMPARE(parameterDeclaration(freeRow), QString("par a 1.5 /* esd 0.01 */\n"));
}

QTEST_MAIN(KernelCommentsTest)
#include "KernelComments_test.moc"
