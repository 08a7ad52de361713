// Script files on disk: 8-bit Latin-1 text without a byte-order mark, lines ended by LF.
#pragma once

#include <QByteArray>
#include <QString>

// The editor text of a file's bytes: up to the first NUL, Latin-1, CR LF and CR read as LF.
QString scriptFromBytes(const QByteArray& bytes);
// The file bytes of an editor text: Latin-1, a character outside it written as '?'.
QByteArray scriptToBytes(const QString& text);

enum class SaveResult { saved, cannotOpen, cannotWrite };
// Writes a temporary file beside fileName and renames it over the old one, so a failed write
// leaves the old file as it was.
SaveResult saveScript(const QString& fileName, const QString& text);
