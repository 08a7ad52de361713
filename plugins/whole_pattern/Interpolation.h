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

// The nodes that can be read laid out by offset, so that a batch reading needs no wrap:
// unwrapped[N - 1 + m] = the node at m D for m = -(N - 1) .. N - 1 (2N - 1 values).
void unwrapProfile(const double* profile, int nrSteps, double* unwrapped);

// The offsets outside which every reading is below negligible times the largest node, as a
// closed interval [loPerNm, hiPerNm]; the whole grid when a node is not finite.
struct ProfileSupport {
  double loPerNm;
  double hiPerNm;
};
ProfileSupport profileSupport(const double* unwrapped, int nrSteps, double sStepPerNm, double negligible);

// out[k] = scale * profileAt(t) with t = sPoint[k] - sqPerNm, for k in [first, last): the same
// reading as profileAt, in one pass without a division or a wrap per point.
void readProfile(const double* unwrapped, int nrSteps, double sStepPerNm, const double* sPoint, int first,
                 int last, double sqPerNm, double scale, double* out);

// readProfile that also adds factor * out[k] to sum[k] in the same pass.
void readProfileAdding(const double* unwrapped, int nrSteps, double sStepPerNm, const double* sPoint, int first,
                       int last, double sqPerNm, double scale, double factor, double* out, double* sum);

// The same with the Patterson reading (mirrored distance sPoint[k] + sqPerNm).
void readPattersonProfile(const double* unwrapped, int nrSteps, double sStepPerNm, const double* sPoint,
                          int first, int last, double sqPerNm, double scale, double* out);

}  // namespace varn
