// The local names of session files fetched from the kernel.
#pragma once

#include <QString>

// True for one file name that stays inside the folder it is saved to: not empty, not "." or
// "..", without a folder separator or a NUL.
bool isPlainFileName(const QString& name);
