// Syntax colours: word rules first, then strings, the line comment and block comments, each
// later pass overriding the earlier ones on the same characters.
#include "SourceHighlighter.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

QTextCharFormat foreground(const QColor& colour) {
  QTextCharFormat f;
  f.setForeground(QBrush(colour, Qt::SolidPattern));
  return f;
}

// Splits on any run of whitespace and drops empty pieces, so an empty or blank text gives no
// words.
QStringList splitWords(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.split(blanks, Qt::SkipEmptyParts);
}

// Names come from the kernel and the user's script: they are matched literally, so a name
// holding regex characters can neither break the pattern nor make it backtrack.
QRegularExpression wholeWord(const QString& word) {
  return QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b"));
}

}  // namespace

SourceHighlighter::SourceHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  commentFormat = foreground(QColor(0, 128, 0));
  // keywordFormat carries no colour, only bold weight.
  keywordFormat.setFontWeight(QFont::Bold);
  numberFormat = foreground(QColor(0, 0, 255));
  stringFormat = foreground(QColor(0, 0, 128));
  functionFormat = foreground(QColor(255, 0, 0));
  parameterFormat = foreground(QColor(128, 0, 128));

  // "par" is a keyword before any list arrives and, through setKeywords, after each one.
  keywords = QStringList{QStringLiteral("par")};

  // The end patterns also accept a line break. Within one line, an unclosed quote colours to the
  // line end, and applySpans marks the line so the next one starts inside the string.
  stringRules.append({QRegularExpression(QStringLiteral("\"")), QRegularExpression(QStringLiteral("[\"\n\r]")),
                      stringFormat, doubleQuotedState});
  stringRules.append({QRegularExpression(QStringLiteral("'")), QRegularExpression(QStringLiteral("['\n\r]")),
                      stringFormat, singleQuotedState});
  commentRules.append({QRegularExpression(QStringLiteral("/\\+")), QRegularExpression(QStringLiteral("\\+/")),
                       commentFormat, kernelCommentState});
  commentRules.append({QRegularExpression(QStringLiteral("/\\*")), QRegularExpression(QStringLiteral("\\*/")),
                       commentFormat, blockCommentState});
  rebuildRules();
}

void SourceHighlighter::setKeywords(const QString& text) {
  keywords = splitWords(text);
  keywords.append(QStringLiteral("par"));
  rebuildRules();
}

void SourceHighlighter::setFunctions(const QString& text) {
  functions = splitWords(text);
  rebuildRules();
}

void SourceHighlighter::setParameters(const Torv::ParametersVector& params) {
  // "noname" is always the first parameter name whatever params holds, so an empty vector still
  // highlights it.
  parameters = QStringList{QStringLiteral("noname")};
  for (const Parameter& p : params) parameters.append(p.name);
  rebuildRules();
}

// Rebuilt from all three lists on each change. Later rules override earlier ones on the same
// characters, so a word that is both a keyword and a function ends in the function format. The
// number pattern takes "3.14" and "2e-5" but not the 2 of "x2", which has no word boundary before
// it.
void SourceHighlighter::rebuildRules() {
  wordRules.clear();
  lateRules.clear();
  for (const QString& w : keywords) wordRules.append({wholeWord(w), keywordFormat});
  for (const QString& w : functions) wordRules.append({wholeWord(w), functionFormat});
  for (const QString& w : parameters) wordRules.append({wholeWord(w), parameterFormat});
  wordRules.append({QRegularExpression(QStringLiteral("\\b[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?\\b")), numberFormat});
  // Run after the string spans, so everything from "//" to the line end wins over any word or
  // string colour there.
  lateRules.append({QRegularExpression(QStringLiteral("//[^\n]*")), commentFormat});
}

void SourceHighlighter::highlightBlock(const QString& text) {
  // Reset first. Only an unclosed span sets a carried state, and with several unclosed spans the
  // last rule to run decides it.
  setCurrentBlockState(plainState);
  applyRules(wordRules, text);
  applySpans(stringRules, text, false);
  applyRules(lateRules, text);
  applySpans(commentRules, text, true);
}

void SourceHighlighter::applyRules(const QList<HighlightingRule>& rules, const QString& text) {
  for (const HighlightingRule& rule : rules) {
    qsizetype from = 0;
    for (;;) {
      const QRegularExpressionMatch m = rule.pattern.match(text, from);
      if (!m.hasMatch()) break;
      const qsizetype length = m.capturedLength();
      // A zero-length match would be found again forever, so the search steps one character past
      // it instead.
      if (length > 0) {
        setFormat(int(m.capturedStart()), int(length), rule.format);
        from = m.capturedEnd();
      } else {
        from = m.capturedStart() + 1;
      }
      if (from > text.size()) break;
    }
  }
}

void SourceHighlighter::applySpans(const QList<MultiLineRule>& rules, const QString& text, bool endFromOpening) {
  for (const MultiLineRule& rule : rules) {
    qsizetype spanStart = 0;
    qsizetype endSearch = 0;
    // When the line above ended inside this construct, the span starts at column 0 and the closing
    // mark is searched from there. The first line's previous state is -1, so it never starts this
    // way.
    if (previousBlockState() != rule.state) {
      const QRegularExpressionMatch open = rule.start.match(text);
      if (!open.hasMatch()) continue;
      spanStart = open.capturedStart();
      // For comments the closing search starts at the opening itself, so "/+/" opens at 0, finds
      // "+/" at 1 and is one span of three characters. For strings the search starts after the
      // opening quote, so that quote cannot close itself.
      endSearch = endFromOpening ? spanStart : open.capturedEnd();
    }
    for (;;) {
      const QRegularExpressionMatch close = rule.end.match(text, endSearch);
      qsizetype spanEnd = text.size();
      if (close.hasMatch())
        spanEnd = close.capturedEnd();
      else
        setCurrentBlockState(rule.state);
      setFormat(int(spanStart), int(spanEnd - spanStart), rule.format);
      // Further spans on the same line are searched from the end of the last one.
      const QRegularExpressionMatch open = rule.start.match(text, spanEnd);
      if (!open.hasMatch()) break;
      spanStart = open.capturedStart();
      endSearch = endFromOpening ? spanStart : open.capturedEnd();
    }
  }
}
