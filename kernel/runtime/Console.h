// The kernel's console: line-buffered output and the key wait after a failed start.
#pragma once

// Makes standard output line-buffered, so progress lines reach a pipe or a log at once.
void setupConsole();

// Waits for one key (one byte) on standard input. Returns at once when standard input is not a
// terminal or is at its end, so services and tests never hang here.
void waitForKey();
