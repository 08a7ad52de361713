// Texts of socket errors, by errno and by address-lookup (getaddrinfo) code.
#pragma once

// The text for a socket call's errno, with its line end; "Unknown error.\n" for any other code.
const char* socketErrorText(int errnoValue);

// The text for a getaddrinfo result code, with its line end; "Unknown error.\n" for any other.
const char* resolverErrorText(int eaiCode);

// Prints socketErrorText(errnoValue) on standard output, as it stands.
void printSocketError(int errnoValue);
