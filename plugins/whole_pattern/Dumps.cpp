// Diagnostic dumps of the whole-pattern model.
#include "Dumps.h"

#include <cstdio>
#include <memory>
#include <string>

namespace varn {

namespace {

// Lets File close the stream when it leaves scope, so each writer closes its file on return.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A failed open prints a message and returns an empty File, and the callers then write nothing.
File openForWriting(const std::string& path) {
  File file(std::fopen(path.c_str(), "w"));
  if (!file) std::printf("Can't open %s\n", path.c_str());
  return file;
}

std::string truncated(double index) {
  return std::to_string(static_cast<long long>(index));  // toward zero, '-' for negatives
}

// Built by appending: gcc 12 misreads the inlined operator+ on a temporary as overlapping copies.
std::string suffix(int pk, int ph) {
  std::string text = "_";
  text.append(std::to_string(pk)).append("_ph").append(std::to_string(ph)).append(".dat");
  return text;
}

}  // namespace

// The indices are joined with no separator: (1, -1, 0) gives "1-10".
std::string indexText(double h, double k, double l) {
  return truncated(h) + truncated(k) + truncated(l);
}

// Example: base "B", (1, 1, 0), pk 3 and ph 2 give "B110_3_ph2.dat"; cycleFileName gives
// "B_pk110_3_ph2.dat".
std::string reflectionFileName(const std::string& base, double h, double k, double l, int pk, int ph) {
  return base + indexText(h, k, l) + suffix(pk, ph);
}

std::string cycleFileName(const std::string& base, double h, double k, double l, int pk, int ph) {
  return base + "_pk" + indexText(h, k, l) + suffix(pk, ph);
}

// n = 5 gives "A_5.dat", a bare name with no folder part.
std::string modelWideCoefficientFileName(int n) { return "A_" + std::to_string(n) + ".dat"; }

std::string namedReflectionFileName(double h, double k, double l, int pk, int ph) {
  return "I_" + indexText(h, k, l) + suffix(pk, ph);
}

// Writes one "%e %e" line per point; the file is closed when file leaves scope.
void writeColumns(const std::string& path, const double* x, const double* y, int n) {
  File file = openForWriting(path);
  if (!file) return;
  for (int i = 0; i < n; ++i) std::fprintf(file.get(), "%e %e\n", x[i], y[i]);
}

void writeColumns(const std::string& path, const double* x, const double* y, const double* z, int n) {
  File file = openForWriting(path);
  if (!file) return;
  for (int i = 0; i < n; ++i) std::fprintf(file.get(), "%e %e %e\n", x[i], y[i], z[i]);
}

}  // namespace varn
