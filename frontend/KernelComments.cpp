// Kernel annotations out, parameter declarations in: the script text operations of the window.
#include "KernelComments.h"

#include <QLocale>

namespace {

const QString kOpen = QStringLiteral("/+");
const QString kClose = QStringLiteral("+/");

bool isNameStart(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The tokens of the kernel's script language, as far as finding a declaration needs them:
// names, single characters and strings; comments are skipped as the kernel skips them.
class ScriptTokens {
public:
  explicit ScriptTokens(const QString& text) : text(text) {}

  struct Token {
    enum Kind { end, name, string, other } kind = end;
    qsizetype start = 0;  // index of the token's first character
    qsizetype stop = 0;   // index after its last character
  };

  Token next() {
    skipBlanksAndComments();
    Token t;
    t.start = pos;
    if (pos >= text.size()) return t;
    const QChar c = text[pos];
    if (isNameStart(c)) {
      while (pos < text.size() && isNameChar(text[pos])) ++pos;
      t.kind = Token::name;
    } else if (c == '"') {
      ++pos;
      while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
      pos = qMin(pos + 1, text.size());
      t.kind = Token::string;
    } else {
      ++pos;
      t.kind = Token::other;
    }
    t.stop = pos;
    return t;
  }

  QStringView view(const Token& t) const { return QStringView(text).mid(t.start, t.stop - t.start); }

private:
  void skipBlanksAndComments() {
    while (pos < text.size()) {
      const QChar c = text[pos];
      if (c.isSpace()) {
        ++pos;
      } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
      } else if (c == '/' && pos + 1 < text.size() && (text[pos + 1] == '*' || text[pos + 1] == '+')) {
        // Either closing mark ends either opener; the opening characters never close.
        qsizetype i = pos + 2;
        while (i + 1 < text.size() && !((text[i] == '*' || text[i] == '+') && text[i + 1] == '/')) ++i;
        pos = qMin(i + 2, text.size());
      } else {
        return;
      }
    }
  }

  const QString& text;
  qsizetype pos = 0;
};

QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

}  // namespace

QString removeKernelComments(const QString& text) {
  QString out = text;
  for (;;) {
    const qsizetype open = out.indexOf(kOpen);
    if (open < 0) return out;
    const qsizetype close = out.indexOf(kClose, open);
    if (close < 0) return out;  // never closed: kept, and the loop must end
    qsizetype spanEnd = close + kClose.size();
    qsizetype feeds = 0;
    while (spanEnd + feeds < out.size() && out[spanEnd + feeds] == '\n') ++feeds;
    if (open != 0 && feeds > 0) --feeds;
    out.remove(open, spanEnd + feeds - open);
  }
}

QString findDefiningExpression(const QString& script, const QString& name) {
  ScriptTokens tokens(script);
  ScriptTokens::Token t = tokens.next();
  while (t.kind != ScriptTokens::Token::end) {
    if (t.kind != ScriptTokens::Token::name || tokens.view(t) != name) {
      t = tokens.next();
      continue;
    }
    const ScriptTokens::Token colon = tokens.next();
    if (colon.kind != ScriptTokens::Token::other || tokens.view(colon) != QLatin1String(":")) {
      t = colon;
      continue;
    }
    const ScriptTokens::Token equals = tokens.next();
    if (equals.kind != ScriptTokens::Token::other || tokens.view(equals) != QLatin1String("=")) {
      t = equals;
      continue;
    }
    // The expression's tokens up to the ";", joined by single blanks where the text had a gap,
    // so comments drop out and a line comment cannot swallow the rest of a joined line.
    QString expression;
    qsizetype lastStop = -1;
    for (ScriptTokens::Token e = tokens.next(); e.kind != ScriptTokens::Token::end; e = tokens.next()) {
      if (e.kind == ScriptTokens::Token::other && tokens.view(e) == QLatin1String(";")) return expression;
      if (lastStop >= 0 && e.start != lastStop) expression += ' ';
      expression += tokens.view(e);
      lastStop = e.stop;
    }
    return QString();  // no ";": not a declaration the kernel accepts
  }
  return QString();
}

QString parameterDeclaration(const Parameter& p, const QString& expression) {
  QString line = QStringLiteral("par ");
  if (expression.isEmpty()) {
    if (p.fixed) line += '!';
    line += p.name + ' ' + shortest(p.value);
  } else {
    line += p.name + QStringLiteral(" := ") + expression + ';';
  }
  if (p.esd > 0) line += QStringLiteral(" /* esd ") + shortest(p.esd) + QStringLiteral(" */");
  if (p.min > kUnsetLowerLimit) line += QStringLiteral(" min ") + shortest(p.min);
  if (p.max < kUnsetUpperLimit) line += QStringLiteral(" max ") + shortest(p.max);
  return line + '\n';
}

QString parameterDeclaration(const QString cells[6]) {
  QString line = QStringLiteral("par ");
  if (cells[5] == QLatin1String("fixed")) line += '!';
  line += cells[0] + ' ' + cells[1];
  if (!cells[2].isEmpty()) line += QStringLiteral(" /* esd ") + cells[2] + QStringLiteral(" */");
  if (!cells[3].isEmpty()) line += QStringLiteral(" min ") + cells[3];
  if (!cells[4].isEmpty()) line += QStringLiteral(" max ") + cells[4];
  return line + '\n';
}
