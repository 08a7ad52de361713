// Script files on disk: Latin-1 bytes in and out, LF line ends, atomic replacement.
#include "ScriptFile.h"

#include <QSaveFile>

QString scriptFromBytes(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  QString text = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QByteArray scriptToBytes(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) {
    if (c.isLowSurrogate()) continue;  // the high half already stood for the whole character
    bytes.append(c.unicode() <= 0xff ? char(c.unicode()) : '?');
  }
  return bytes;
}

SaveResult saveScript(const QString& fileName, const QString& text) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return SaveResult::cannotOpen;
  const QByteArray bytes = scriptToBytes(text);
  // commit() can report success after its own flush failed, so the flush is checked here.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.cancelWriting();
    file.commit();
    return SaveResult::cannotWrite;
  }
  return file.commit() ? SaveResult::saved : SaveResult::cannotWrite;
}
