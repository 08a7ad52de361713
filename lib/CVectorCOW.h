// The copy-on-write vector of doubles in which every model returns its result.
#pragma once

#include <memory>

#include "VarnExport.h"

// Shared by the vectors that hold it. States: empty (nothing allocated), owned (shareable), external.
struct VectorRep {
  int refCount = 1;
  double* data = nullptr;  // owned.get() or the external memory; meaningful only while allocated
  bool allocated = false;
  bool shareable = false;
  bool external = false;
  int size = 0;
  std::unique_ptr<double[]> owned;  // storage of an owned representation
};

class VARN_API CVectorCOW {
public:
  explicit CVectorCOW(int n);
  CVectorCOW(int n, bool zero);
  // Wraps memory the caller keeps owning; writes go straight into it.
  CVectorCOW(double* p, int n);
  CVectorCOW(const CVectorCOW& v);
  const CVectorCOW& operator=(const CVectorCOW& v);
  ~CVectorCOW();

  // Writable element: allocates on first write and unshares a shared representation.
  double& operator[](int i);
  const double& operator[](int i) const;
  double get(int i) const;
  // Address of element i, or null before allocation.
  const double* operator()(int i) const;
  void zero();
  void setExternal(double* p, int n);
  void print(const char* label) const;

  int getSize() const { return rep->size; }

private:
  void makeWritable();
  static VectorRep* shareOrCopy(VectorRep* from);
  static void releaseRep(VectorRep* r);

  VectorRep* rep;  // never null; reference-counted by hand, released only in releaseRep
  double zeroValue = 0.0;
};
