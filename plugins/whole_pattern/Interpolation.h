// Reading a reflection's profile, given on the 2N nodes of the offset grid, at any offset.
#pragma once

namespace varn {

// The profile at offset tPerNm by linear interpolation between the two nodes around |t| on
// t's side (node j holds +j D, node 2N - j holds -j D). 0 beyond (N - 1) D and for an offset
// that is not finite.
double profileAt(const double* profile, int nrSteps, double sStepPerNm, double tPerNm);

// The Patterson reading: the profile at t minus the profile at the distance mirroredPerNm
// (to the reflection mirrored at -sq), read on t's side; nothing is subtracted beyond the grid.
double pattersonProfileAt(const double* profile, int nrSteps, double sStepPerNm, double tPerNm,
                          double mirroredPerNm);

}  // namespace varn
