// Case-blind lookup of an atom type in the scattering-factor table.
#include "ScatteringFactorTable.h"

#include "AsciiCase.h"

namespace varn {

int findScatteringFactorRow(const char* type) {
  if (type == nullptr) return -1;
  for (int i = 0; i < kNrScatteringFactorRows; ++i) {
    if (equalsIgnoreAsciiCase(type, scatteringFactorTable[i].name)) return i;
  }
  return -1;
}

}  // namespace varn
