// The text files the whole-pattern model writes while it computes, and their names.
#pragma once

#include <string>

namespace varn {

// h, k and l as decimal integers truncated toward zero, written one after the other: 1-11.
std::string indexText(double h, double k, double l);

// "<base><hkl>_<pk>_ph<ph>.dat": coefficient files of a phase's coefficient model; with base
// "fourierC" or "fourierS" the reflection's transform.
std::string reflectionFileName(const std::string& base, double h, double k, double l, int pk, int ph);

// "<base>_pk<hkl>_<pk>_ph<ph>.dat": output of a cycleadd or cyclemul model.
std::string cycleFileName(const std::string& base, double h, double k, double l, int pk, int ph);

// "A_<n>.dat": coefficients of the n-th model-wide convolveFourier model with a cosine file.
std::string modelWideCoefficientFileName(int n);

// "I_<hkl>_<pk>_ph<ph>.dat": profile of a named reflection.
std::string namedReflectionFileName(double h, double k, double l, int pk, int ph);

// n lines "%e %e\n". A file that cannot be opened costs the console line "Can't open <path>".
void writeColumns(const std::string& path, const double* x, const double* y, int n);
// n lines "%e %e %e\n", same failure rule.
void writeColumns(const std::string& path, const double* x, const double* y, const double* z, int n);

}  // namespace varn
