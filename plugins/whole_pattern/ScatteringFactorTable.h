// The atom types that addAtom accepts, with their four-Gaussian scattering-factor coefficients.
#pragma once

namespace varn {

// f0(s) = c + sum a_i exp(-b_i s^2), s = sin(theta)/lambda in 1/Angstrom.
struct ScatteringFactorRow {
  char name[8];
  double a[4];
  double c;
  double b[4];
};
static_assert(sizeof(ScatteringFactorRow) == 80, "a row is 8 bytes of name and nine doubles");

// Row 0 is the empty name, rows 1..213 the tabulated atoms and ions, then ONE, NULL, NONE.
constexpr int kNrScatteringFactorRows = 217;
extern const ScatteringFactorRow scatteringFactorTable[kNrScatteringFactorRows];

// The first row whose name equals type without regard to ASCII case, or -1.
int findScatteringFactorRow(const char* type);

}  // namespace varn
