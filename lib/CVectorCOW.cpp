// CVectorCOW: shared representations, unshared on the first write through a vector that shares.
#include "CVectorCOW.h"

#include <algorithm>
#include <cstdio>

namespace {

// A new representation has one holder and no storage.
VectorRep* newEmptyRep(int n) {
  auto* r = new VectorRep;
  r->size = n;
  return r;
}

// An owned copy of the values as they are now; an empty representation copies to an empty one.
VectorRep* privateCopy(const VectorRep* from) {
  // An external source is copied into owned storage, so the copy is shareable while the source
  // never is.
  VectorRep* r = newEmptyRep(from->size);
  if (from->allocated) {
    r->owned = std::make_unique<double[]>(from->size);
    std::copy(from->data, from->data + from->size, r->owned.get());
    r->data = r->owned.get();
    r->allocated = true;
    r->shareable = true;
  }
  return r;
}

}  // namespace

CVectorCOW::CVectorCOW(int n) : rep(newEmptyRep(n)) {}

CVectorCOW::CVectorCOW(int n, bool zero) : CVectorCOW(n) {
  if (zero) this->zero();
}

// External representations are never shareable: copying such a vector makes a private copy. Its
// refCount stays 1, so writes land in the caller's memory.
CVectorCOW::CVectorCOW(double* p, int n) : rep(newEmptyRep(n)) {
  rep->data = p;
  rep->allocated = true;
  rep->external = true;
}

CVectorCOW::CVectorCOW(const CVectorCOW& v) : rep(shareOrCopy(v.rep)) {}

const CVectorCOW& CVectorCOW::operator=(const CVectorCOW& v) {
  // When both already hold the same representation, release and re-share would change nothing.
  if (this == &v || rep == v.rep) return *this;
  releaseRep(rep);
  rep = shareOrCopy(v.rep);
  return *this;
}

CVectorCOW::~CVectorCOW() { releaseRep(rep); }

VectorRep* CVectorCOW::shareOrCopy(VectorRep* from) {
  // An empty representation is not shareable either, so copying an empty vector gives a fresh
  // empty one of the same size.
  if (from->shareable) {
    ++from->refCount;
    return from;
  }
  return privateCopy(from);
}

void CVectorCOW::releaseRep(VectorRep* r) {
  if (--r->refCount == 0) delete r;  // owned storage goes with it; external memory is never freed
}

void CVectorCOW::makeWritable() {
  if (!rep->allocated) {
    // The first write allocates storage without initialising it. Elements not written since are
    // unspecified until zero() fills them.
    rep->owned = std::make_unique_for_overwrite<double[]>(rep->size);
    rep->data = rep->owned.get();
    rep->allocated = true;
    rep->shareable = true;
  }
  if (rep->refCount > 1) {
    VectorRep* copy = privateCopy(rep);
    // The old representation keeps its other holders, so it is only decremented, never deleted
    // here.
    --rep->refCount;
    rep = copy;
  }
}

double& CVectorCOW::operator[](int i) {
  makeWritable();
  return rep->data[i];
}

// A const read never allocates: before the first write every element reads as 0.
const double& CVectorCOW::operator[](int i) const { return rep->allocated ? rep->data[i] : zeroValue; }

double CVectorCOW::get(int i) const { return rep->allocated ? rep->data[i] : 0.0; }

const double* CVectorCOW::operator()(int i) const { return rep->allocated ? rep->data + i : nullptr; }

void CVectorCOW::zero() {
  makeWritable();
  std::fill(rep->data, rep->data + rep->size, 0.0);
}

void CVectorCOW::setExternal(double* p, int n) {
  // Drops the old representation first, freeing owned storage if this was its last holder.
  releaseRep(rep);
  rep = newEmptyRep(n);
  rep->data = p;
  rep->allocated = true;
  rep->external = true;
}

void CVectorCOW::print(const char* label) const {
  std::printf("%s %p:", label ? label : "", static_cast<const void*>(rep));
  if (!rep->allocated) {
    std::printf("no allocation %d\n", rep->size);
    return;
  }
  // %.0lf rounds every element to a whole number.
  for (int i = 0; i < rep->size; ++i) std::printf("%.0lf ", rep->data[i]);
  std::printf("\n");
}
