// The process's limit on open descriptors.
#pragma once

// Raises the soft limit on open files to the hard limit, so that every connection the server
// may hold can have its descriptor; a refusal is printed and the limit stays.
void raiseOpenFileLimit();
