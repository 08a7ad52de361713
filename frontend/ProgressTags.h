// The elements of the kernel's progress blocks: how each is logged, which statistics plot it
// feeds, and the text logged when its closing line is not the expected one.
#pragma once

#include <QString>

struct ProgressTag {
  const char* tag;         // "<WSS>"
  const char* logPrefix;   // the log line is the prefix followed by the value and the suffix
  const char* logSuffix;
  const char* plotName;    // the statistics scene the value goes to, or null
  const char* mismatch;    // logged before the closing line read and "'"
};

// The element of that opening tag, or null for an unknown tag.
const ProgressTag* findProgressTag(const QString& tag);
// "</WSS>" for "<WSS>".
QString closingTag(const char* tag);
// The log line of a status value.
QString statusLogText(const QString& value);
