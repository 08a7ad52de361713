// The exception that ends a parse or a fit: a message with the source place that raised it.
#pragma once

#include <string>

#include "VarnExport.h"

class VARN_API CException {
public:
  // file is kept without its folders. The message is the printf formatting of format, whatever
  // its length.
  CException(const char* file, int line, const char* format, ...) VARN_PRINTF(4, 5);
  CException(const char* file, int line, std::string message);
  virtual ~CException();

  const std::string& getMessage() const { return message; }
  int getLine() const { return line; }
  const std::string& getFile() const { return file; }

private:
  std::string message;
  int line;
  std::string file;
};

// Raises a CException at the current source place.
#define THROW_CEXCEPTION(...) throw CException(__FILE__, __LINE__, __VA_ARGS__)
