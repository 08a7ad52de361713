// Syntax colours for scripts and the kernel log: word lists handed over at run time, fixed
// patterns for numbers, strings and comments, and line states for constructs that span lines.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "TorvTypes.h"

class SourceHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

public:
  // The state a line ends in: 0 plain, else the construct that goes on into the next line.
  enum LineState {
    plainState = 0,
    doubleQuotedState = 11,
    singleQuotedState = 12,
    kernelCommentState = 21,
    blockCommentState = 22,
  };

  explicit SourceHighlighter(QTextDocument* document);

public slots:
  void setKeywords(const QString& text);
  void setFunctions(const QString& text);
  void setParameters(const Torv::ParametersVector& params);

protected:
  void highlightBlock(const QString& text) override;

private:
  struct HighlightingRule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };
  struct MultiLineRule {
    QRegularExpression start;
    QRegularExpression end;
    QTextCharFormat format;
    int state;
  };

  void rebuildRules();
  void applyRules(const QList<HighlightingRule>& rules, const QString& text);
  // endFromOpening: whether the closing mark may reuse the opening's characters ("/+/").
  void applySpans(const QList<MultiLineRule>& rules, const QString& text, bool endFromOpening);

  QList<HighlightingRule> wordRules;
  QList<HighlightingRule> lateRules;
  QList<MultiLineRule> stringRules;
  QList<MultiLineRule> commentRules;
  QStringList keywords;
  QStringList functions;
  QStringList parameters;
  QTextCharFormat commentFormat;
  QTextCharFormat keywordFormat;
  QTextCharFormat numberFormat;
  QTextCharFormat stringFormat;
  QTextCharFormat functionFormat;
  QTextCharFormat parameterFormat;
};
