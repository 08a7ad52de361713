// The model interfaces: every model is an IFunction of one of four kinds, evaluated through its result cache.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CResult.h"
#include "CVectorCOW.h"
#include "VarnExport.h"

class CBrowser;
class CParameter;
class IParameterManager;
class IParser;
class IFunctionF;

// A script handler: nonzero when it pushed one value.
typedef int (*ParserFunc)(IParser*);

enum FunctionReturnType { ReturnY = 0, ReturnCS = 1, ReturnV = 2 };
enum FunctionCallType { CallF = 0, CallComponent = 1 };

class VARN_API IFunction {
public:
  IFunction();
  // Prints "Called <computed>/<evals>" and frees the cache; the parameters belong to the manager.
  virtual ~IFunction();
  IFunction(const IFunction&) = delete;
  IFunction& operator=(const IFunction&) = delete;

  virtual void onInit() = 0;
  virtual void setNrPoints(int n);
  virtual void onSetNrPoints(int n);
  virtual int getReturnType() = 0;
  virtual int getCallType() = 0;
  virtual int getDataKind() = 0;
  virtual ParserFunc getFunc();
  virtual void setCurrentData(CResult* entry) = 0;
  virtual CResult* newCacheEntry() = 0;
  // Points key at the nrCacheParam doubles that identify a result.
  virtual void getCacheParams(double*& key) = 0;

  void addParam(CParameter* p) { params.push_back(p); }
  // Parameter i; an index the model does not have throws CException.
  CParameter* getParameter(int i) const;
  int getNrParams() const { return static_cast<int>(params.size()); }
  void setParameterMgr(IParameterManager* mgr) { paramMgr = mgr; }
  IParameterManager* getParameterMgr() const { return paramMgr; }
  void setOutFile(const char* name);
  const char* getOutFile() const { return outFile ? outFile->c_str() : nullptr; }
  bool savefile() const { return outFile.has_value(); }
  void setOutResult(bool b) { outResult = b; }
  int getVersion() const { return -1; }
  // Set-up while nobody holds the object; does nothing once a reference exists.
  void init();
  void addRef() { ++refCount; }
  // The last release deletes the object.
  void release();
  void enableCache(int size) { cacheSize = size; }
  int cacheEnabled() const { return cacheSize; }
  // Number of points fixed by the first setNrPoints, 0 before.
  int getNrPoints() const { return nrPoints; }
  int getNrComputed() const { return nrComputed; }
  int getNrEvals() const { return nrEvals; }
  int getNrPointsCalls() const { return nrPointsCalls; }
  int getRefCount() const { return refCount; }

  bool outResult = false;  // set by the interpreter for printed coefficient models; no model reads it

  // Any number of parameters from min on (for requireNrParams).
  static constexpr int kNoUpperLimit = -1;

protected:
  // For onInit: throws CException unless the model was given min to max parameters.
  void requireNrParams(const char* modelName, int min, int max) const;
  void setNrCacheParam(int n) { nrCacheParam = n; }
  void setCacheParams(double*& key) { getCacheParams(key); }
  // Cache lookup: 1 on a hit, 0 on a miss; either way the current-result members point at key's entry.
  int checkParams(const double* key);
  // The first-call-only rule shared by the kinds' setNrPoints.
  void storeNrPointsOnce(int n);
  // The cache steps shared by the kinds' eval: counts the call, then computes into the caller's
  // storage when there is no cache, or into the current entry on a miss. Returns true when the
  // result sits in the current entry, for the caller to share.
  template <class ComputeDirect, class ComputeEntry>
  bool evalThroughCache(bool needsPointCount, ComputeDirect computeDirect, ComputeEntry computeEntry) {
    ++nrEvals;
    if (cacheSize == 0) {
      computeDirect();
      ++nrComputed;
      return false;
    }
    if (!selectCacheEntry(needsPointCount)) {
      computeEntry();
      ++nrComputed;
    }
    return true;
  }
  // Makes the entry for the current cache parameters current; true on a hit.
  bool selectCacheEntry(bool needsPointCount);

  std::unique_ptr<CacheProbe> cacheProbe;
  int currentEntry = 0;
  int nrPoints = 0;
  int nrComputed = 0;
  int nrEvals = 0;
  IParameterManager* paramMgr = nullptr;
  std::optional<std::string> outFile;
  std::vector<CParameter*> params;  // not owned
  std::vector<std::unique_ptr<CResult>> cache;
  int cacheSize = 0;
  int nrCacheParam = 0;
  int nrExtraKeys = 0;
  const double* extraKeys = nullptr;
  int refCount = 0;
  int nrPointsCalls = 0;

private:
  int findEntry(const double* key);
  CResult* replaceOrAppend();
};

// One value per kept point of a browser.
class VARN_API IFunctionY : public IFunction {
public:
  IFunctionY();
  ~IFunctionY() override;

  void setNrPoints(int n) override;
  int getReturnType() override;
  int getCallType() override;
  void setCurrentData(CResult* entry) override;
  CResult* newCacheEntry() override;
  // Computes on a cache miss only; y then shares the cached vector.
  virtual void eval(CVectorCOW& y, CBrowser* b);
  virtual void compute(CVectorCOW& y, CBrowser* b) = 0;
  virtual bool availablebrowser(CBrowser* b);

  void setF(IFunctionF* f) { owner = f; }
  IFunctionF* getF() const { return owner; }

  IFunctionF* owner = nullptr;  // the whole-pattern model that attached this one, or null

protected:
  CVectorCOW* currentY = nullptr;
};

// Cosine and sine coefficient vectors over a grid of Fourier lengths.
class VARN_API IFunctionCS : public IFunction {
public:
  IFunctionCS();
  ~IFunctionCS() override;

  void setNrPoints(int n) override;
  int getReturnType() override;
  int getCallType() override;
  void setCurrentData(CResult* entry) override;
  CResult* newCacheEntry() override;
  virtual void eval(CVectorCOW& c, CVectorCOW& s, CBrowser* b);
  virtual void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) = 0;
  virtual bool availablebrowser(CBrowser* b);

  // The names are copied; null clears them.
  void setOutFileC(const char* name);
  void setOutFileS(const char* name);
  const char* getOutFileC() const { return outFileC ? outFileC->c_str() : nullptr; }
  const char* getOutFileS() const { return outFileS ? outFileS->c_str() : nullptr; }
  bool savefileC() const { return outFileC.has_value(); }
  bool savefileS() const { return outFileS.has_value(); }
  void setIsotropic(bool b) { isotropic = b; }
  bool isIsotropic() const { return isotropic; }
  void setNeedSplitting(bool b) { needSplitting = b; }
  bool getNeedSplitting() const { return needSplitting; }
  void setNormalisation(bool b) { normalisation = b; }
  bool needNormalisation() const { return normalisation; }
  // "fcc" 1, "bcc" 2, "all" 100 (any case); "none" switches splitting off; other texts keep splitType.
  void setSplitting(const char* kind);
  bool split() const { return splitting; }
  int getSplitType() const { return splitType; }

  bool isotropic = false;
  bool splitting = false;
  bool needSplitting = false;
  bool normalisation = true;
  int splitType = 0;

protected:
  CVectorCOW* currentC = nullptr;
  CVectorCOW* currentS = nullptr;
  std::optional<std::string> outFileC;
  std::optional<std::string> outFileS;
};

// One value.
class VARN_API IFunctionV : public IFunction {
public:
  IFunctionV();
  ~IFunctionV() override;

  void setNrPoints(int n) override;
  int getReturnType() override;
  int getCallType() override;
  void setCurrentData(CResult* entry) override;
  CResult* newCacheEntry() override;
  virtual void eval(double& v, CBrowser* b);
  virtual void compute(double& v, CBrowser* b) = 0;
  virtual bool availablebrowser(CBrowser* b);

  void setF(IFunctionF* f) { owner = f; }

  IFunctionF* owner = nullptr;

protected:
  double* currentV = nullptr;
};

// A y model the kernel binds to a data set; registers script commands and answers client requests.
class VARN_API IFunctionF : public IFunctionY {
public:
  IFunctionF();
  ~IFunctionF() override;

  int getCallType() override;
  virtual void loadCmd(IParser* parser);
  virtual void unloadCmd(IParser* parser);
  // reply is a new[] block of length bytes for the caller, or null.
  virtual void handleReq(void* request, void*& reply, int& length);
};
