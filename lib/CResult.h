// Entries of a model's result cache and the search record of one lookup.
#pragma once

#include <memory>

#include "CVectorCOW.h"
#include "VarnExport.h"

class VARN_API CResult {
public:
  CResult();
  virtual ~CResult();
  CResult(const CResult&) = delete;
  CResult& operator=(const CResult&) = delete;

  std::unique_ptr<double[]> key;  // nrCacheParam + nrExtraKeys doubles; absent in a new entry
  unsigned int age = 0;           // lookups that passed this entry since it last matched
};

class VARN_API CResultY : public CResult {
public:
  explicit CResultY(int nrPoints);
  ~CResultY() override;
  CVectorCOW y;
};

class VARN_API CResultCS : public CResult {
public:
  explicit CResultCS(int nrPoints);
  ~CResultCS() override;
  CVectorCOW c;
  CVectorCOW s;
};

class VARN_API CResultV : public CResult {
public:
  CResultV();
  ~CResultV() override;
  double v = 0.0;
};

// What one cache lookup searches for; created once per model by init.
struct CacheProbe {
  int nrCacheParam = 0;
  int nrExtraKeys = 0;
  const double* key = nullptr;
  const double* extraKeys = nullptr;
  CResult* oldest = nullptr;  // entry with the largest age seen so far in this lookup
};
