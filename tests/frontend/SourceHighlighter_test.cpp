// Script colours at given places: words, numbers, strings, both comment forms, the kernel's
// "/+ esd +/" annotation, the states that carry a construct into the next lines, and word
// lists taken literally.
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "SourceHighlighter.h"

namespace {

// The colours as the highlighter's documentation defines them.
enum Kind { plain, keyword, number, string, comment, function, parameter };
// kindOf compares colours exactly against these; keywords carry no colour and are told apart by
// bold weight alone.
const QColor kNumber(0, 0, 255), kString(0, 0, 128), kComment(0, 128, 0), kFunction(255, 0, 0),
    kParameter(128, 0, 128);

// Scans the block's layout format ranges for the one covering the column; text that no range
// covers gets a default format, which kindOf reads as plain.
QTextCharFormat formatAt(const QTextDocument& doc, int line, int column) {
  const QTextBlock block = doc.findBlockByNumber(line);
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (column >= r.start && column < r.start + r.length) return r.format;
  return QTextCharFormat();
}

// Maps a format back to a Kind: no brush gives keyword or plain by weight, a brush is matched
// against the five colours, and any other colour counts as plain.
Kind kindOf(const QTextCharFormat& f) {
  const bool bold = f.fontWeight() == QFont::Bold;
  if (f.foreground().style() == Qt::NoBrush) return bold ? keyword : plain;
  if (bold) return plain;  // no rule sets both: a mix is a fault
  const QColor c = f.foreground().color();
  if (c == kNumber) return number;
  if (c == kString) return string;
  if (c == kComment) return comment;
  if (c == kFunction) return function;
  if (c == kParameter) return parameter;
  return plain;
}

// Builds a parameter list from names alone, which is all these tests colour by.
Torv::ParametersVector named(const QStringList& names) {
  Torv::ParametersVector v;
  for (const QString& n : names) v.append(Parameter{n});
  return v;
}

}  // namespace

class SourceHighlighterTest : public QObject {
  Q_OBJECT

private slots:
  void formats_data();
  void formats();
  void states_data();
  void states();
  void rebuildLeavesShownTextUntilAskedAgain();
};

// Each row sets up the highlighter, highlights the text and names the Kind expected at one line
// and column; lines count from 0 as QTextDocument blocks.
void SourceHighlighterTest::formats_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("keywords");     // null: none set
  QTest::addColumn<QString>("functions");    // null: none set
  QTest::addColumn<QStringList>("params");   // set only when withParams
  QTest::addColumn<bool>("withParams");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("kind");

  // A null QString, not an empty one, so formats() skips the setter entirely for these rows.
  const QString none;
  const QStringList noParams;
  QTest::newRow("par is bold before any list") << "par a 1" << none << none << noParams << false << 0 << 0 << int(keyword);
  QTest::newRow("name after par is plain") << "par a 1" << none << none << noParams << false << 0 << 4 << int(plain);
  // Keywords match whole words only: the par in parx stays plain.
  QTest::newRow("par inside parx is plain") << "parx 1" << none << none << noParams << false << 0 << 0 << int(plain);
  QTest::newRow("1e-3 starts blue") << "x = 1e-3" << none << none << noParams << false << 0 << 4 << int(number);
  QTest::newRow("1e-3 ends blue") << "x = 1e-3" << none << none << noParams << false << 0 << 7 << int(number);
  QTest::newRow("12 is blue") << "x 12" << none << none << noParams << false << 0 << 3 << int(number);
  QTest::newRow("digit of x1 is plain") << "x1" << none << none << noParams << false << 0 << 1 << int(plain);
  // At line start the point of .5 stays plain while its digit is blue, but after the letter in a.5
  // the point itself is blue.
  QTest::newRow("point of .5 at line start is plain") << ".5" << none << none << noParams << false << 0 << 0 << int(plain);
  QTest::newRow("digit of .5 at line start is blue") << ".5" << none << none << noParams << false << 0 << 1 << int(number);
  QTest::newRow("point of a.5 is blue") << "a.5" << none << none << noParams << false << 0 << 1 << int(number);
  QTest::newRow("keyword in a string is navy") << "s = \"par 1\"" << none << none << noParams << false << 0 << 5 << int(string);
  QTest::newRow("number in a single-quoted string is navy") << "s = 'a 1'" << none << none << noParams << false << 0 << 7 << int(string);
  QTest::newRow("line comment") << "a = 1 // par 2" << none << none << noParams << false << 0 << 9 << int(comment);
  QTest::newRow("string before two slashes") << "\"a//b\" x" << none << none << noParams << false << 0 << 1 << int(string);
  // In "a//b" the opening quote and a are navy, but from the slashes on everything is green,
  // closing quote included: a line comment overrides the string it starts in.
  QTest::newRow("two slashes in a string start a comment") << "\"a//b\" x" << none << none << noParams << false << 0 << 2 << int(comment);
  QTest::newRow("the string's closing quote is green") << "\"a//b\" x" << none << none << noParams << false << 0 << 5 << int(comment);
  QTest::newRow("block comment") << "/* par */ par" << none << none << noParams << false << 0 << 3 << int(comment);
  QTest::newRow("after a closed block comment") << "/* par */ par" << none << none << noParams << false << 0 << 10 << int(keyword);
  QTest::newRow("slash plus slash is closed") << "a /+/ par" << none << none << noParams << false << 0 << 6 << int(keyword);
  QTest::newRow("slash star slash is closed") << "/*/ par" << none << none << noParams << false << 0 << 4 << int(keyword);
  // Column 6 is the refined value 1.5e+00, 21 the esd 1.0e-02 inside the /+ +/ marks, 30 the final
  // slash; the esd's digits are green, not blue.
  QTest::newRow("refined value stays blue") << "par a 1.5e+00/+ esd: 1.0e-02 +/" << none << none << noParams << false << 0 << 6 << int(number);
  QTest::newRow("esd annotation is green") << "par a 1.5e+00/+ esd: 1.0e-02 +/" << none << none << noParams << false << 0 << 21 << int(comment);
  QTest::newRow("annotation's closing mark is green") << "par a 1.5e+00/+ esd: 1.0e-02 +/" << none << none << noParams << false << 0 << 30 << int(comment);
  // Kernel keywords come as one whitespace-separated string, here with two spaces between the
  // names.
  QTest::newRow("kernel keyword is bold") << "loadData(x)" << "loadData  sqrt" << none << noParams << false << 0 << 0 << int(keyword);
  // Setting a keyword list keeps par bold.
  QTest::newRow("par stays a keyword") << "par a 1" << "loadData" << none << noParams << false << 0 << 0 << int(keyword);
  QTest::newRow("function word is red") << "sqrt(2)" << none << "sqrt" << noParams << false << 0 << 0 << int(function);
  QTest::newRow("parameter name is purple") << "a = b" << none << none << QStringList{"b"} << true << 0 << 4 << int(parameter);
  // The parameter colour wins over keyword bold for the same word.
  QTest::newRow("keyword that is a parameter is purple") << "a 1" << "a" << none << QStringList{"a"} << true << 0 << 0 << int(parameter);
  // noname turns purple once setParameters has been called, even with an empty list, and stays
  // plain before any call.
  QTest::newRow("noname is purple after an empty list") << "noname" << none << none << noParams << true << 0 << 0 << int(parameter);
  QTest::newRow("noname is plain before any list") << "noname" << none << none << noParams << false << 0 << 0 << int(plain);
  // Kernel names are matched literally: unescaped, "x|y" would match every x and y.
  QTest::newRow("name with | is not an alternative") << "x y" << "x|y" << none << noParams << false << 0 << 0 << int(plain);
  QTest::newRow("name with | matches itself") << "x|y" << "x|y" << none << noParams << false << 0 << 1 << int(keyword);
  QTest::newRow("name with . is not a wildcard") << "axb" << "a.b" << none << noParams << false << 0 << 1 << int(plain);
  QTest::newRow("name with . matches itself") << "a.b" << "a.b" << none << noParams << false << 0 << 1 << int(keyword);
  // With f( as a keyword, its bracket is bold and the later par is still bold.
  QTest::newRow("name with an open bracket neither breaks nor hides the rest") << "f(1) par" << "f(" << none << noParams << false << 0 << 5 << int(keyword);
  QTest::newRow("name with an open bracket matches itself") << "f(1) par" << "f(" << none << noParams << false << 0 << 1 << int(keyword);
  // From here rows span lines: the state left by the line above decides how the next line starts.
  QTest::newRow("line continues a kernel comment") << "a /+ x\ny +/ par" << none << none << noParams << false << 1 << 0 << int(comment);
  QTest::newRow("closing mark of a continued comment") << "a /+ x\ny +/ par" << none << none << noParams << false << 1 << 3 << int(comment);
  QTest::newRow("after a continued comment") << "a /+ x\ny +/ par" << none << none << noParams << false << 1 << 5 << int(keyword);
  QTest::newRow("middle line of a block comment") << "/* a\npar 1\n*/ par" << none << none << noParams << false << 1 << 0 << int(comment);
  QTest::newRow("after a three-line block comment") << "/* a\npar 1\n*/ par" << none << none << noParams << false << 2 << 3 << int(keyword);
  QTest::newRow("line continues a double-quoted string") << "s = \"abc\ndef\" par" << none << none << noParams << false << 1 << 0 << int(string);
  QTest::newRow("first quote closes the continued string") << "s = \"abc\ndef\" par" << none << none << noParams << false << 1 << 3 << int(string);
  QTest::newRow("after a continued string") << "s = \"abc\ndef\" par" << none << none << noParams << false << 1 << 5 << int(keyword);
  QTest::newRow("line continues a single-quoted string") << "s = 'abc\nd' 1" << none << none << noParams << false << 1 << 0 << int(string);
  QTest::newRow("after a continued single-quoted string") << "s = 'abc\nd' 1" << none << none << noParams << false << 1 << 3 << int(number);
}

// Lists are set before the text and rehighlight is called explicitly, so every row is highlighted
// with its lists already in place.
void SourceHighlighterTest::formats() {
  QFETCH(QString, text);
  QFETCH(QString, keywords);
  QFETCH(QString, functions);
  QFETCH(QStringList, params);
  QFETCH(bool, withParams);
  QFETCH(int, line);
  QFETCH(int, column);
  QFETCH(int, kind);

  QTextDocument doc;
  SourceHighlighter h(&doc);
  if (!keywords.isNull()) h.setKeywords(keywords);
  if (!functions.isNull()) h.setFunctions(functions);
  if (withParams) h.setParameters(named(params));
  doc.setPlainText(text);
  h.rehighlight();
  QCOMPARE(int(kindOf(formatAt(doc, line, column))), kind);
}

void SourceHighlighterTest::states_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<int>>("expected");
  QTest::newRow("plain lines") << "par a 1\nb = 2" << QList<int>{0, 0};
  // The middle line b keeps 21 because it neither opens nor closes anything; the third line's +/
  // brings the state back to 0.
  QTest::newRow("open kernel comment") << "a /+ x\nb\n+/ c" << QList<int>{21, 21, 0};
  QTest::newRow("open block comment") << "/* x\ny */" << QList<int>{22, 0};
  QTest::newRow("open double-quoted string") << "s = \"x\ny\" z" << QList<int>{11, 0};
  QTest::newRow("open single-quoted string") << "s = 'x\ny' z" << QList<int>{12, 0};
  QTest::newRow("closed annotation") << "par a 1/+ esd: 2 +/\nb" << QList<int>{0, 0};
  // A /+ inside a string still opens a kernel comment, as a // inside a string does in
  // formats_data, so both lines end in state 21.
  QTest::newRow("comment opened inside a string wins") << "s = \"/+\" x\ny" << QList<int>{21, 21};
}

void SourceHighlighterTest::states() {
  QFETCH(QString, text);
  QFETCH(QList<int>, expected);
  QTextDocument doc;
  SourceHighlighter h(&doc);
  doc.setPlainText(text);
  h.rehighlight();
  QList<int> got;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) got.append(b.userState());
  QCOMPARE(got, expected);
}

// setParameters alone leaves already highlighted text as it was; alpha turns purple only after
// rehighlight, so a caller must rehighlight after changing the lists.
void SourceHighlighterTest::rebuildLeavesShownTextUntilAskedAgain() {
  QTextDocument doc;
  SourceHighlighter h(&doc);
  doc.setPlainText("alpha = 1");
  h.rehighlight();
  h.setParameters(named({"alpha"}));
  QCOMPARE(int(kindOf(formatAt(doc, 0, 0))), int(plain));
  h.rehighlight();
  QCOMPARE(int(kindOf(formatAt(doc, 0, 0))), int(parameter));
}

QTEST_MAIN(SourceHighlighterTest)
#include "SourceHighlighter_test.moc"
