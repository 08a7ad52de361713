// Console set-up and the key wait of a failed start.
#include "runtime/Console.h"

#include <cstdio>
#include <unistd.h>

void setupConsole() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void waitForKey() {
  if (!isatty(STDIN_FILENO)) {
    return;
  }
  std::fflush(stdout);
  char byte = 0;
  (void)!read(STDIN_FILENO, &byte, 1);  // 0 (end of input) or an error ends the wait as well
}
