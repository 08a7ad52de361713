// IFunction and its kinds: reference counting, the first-call point count and the result cache.
#include "IFunction.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "CException.h"

IFunction::IFunction() = default;

// Prints how many evaluations actually ran compute against how many were requested since the last
// init; with the cache on, the difference is the number of cache hits.
IFunction::~IFunction() {
  std::printf("Called %d/%d\n", nrComputed, nrEvals);
  std::fflush(stdout);
}

// The base ignores the count; the Y, CS and V kinds pass it to storeNrPointsOnce.
void IFunction::setNrPoints(int) {}

void IFunction::onSetNrPoints(int) {}

ParserFunc IFunction::getFunc() { return nullptr; }

// The name is copied, so the caller may free its text; null clears it and savefile turns false.
void IFunction::setOutFile(const char* name) {
  if (name) {
    outFile = name;
  } else {
    outFile.reset();
  }
}

CParameter* IFunction::getParameter(int i) const {
  // Both negative indexes and indexes from params.size() on are refused, so the subscript below
  // stays in range.
  if (i < 0 || i >= static_cast<int>(params.size()))
    throw CException(__FILE__, __LINE__, "parameter %d requested from a model that has %d", i,
                     static_cast<int>(params.size()));
  return params[static_cast<std::size_t>(i)];
}

void IFunction::requireNrParams(const char* modelName, int min, int max) const {
  const int n = getNrParams();
  // kNoUpperLimit skips the upper check, so min 1 with no limit accepts 1, 5 or 50 parameters.
  if (n >= min && (max == kNoUpperLimit || n <= max)) return;
  // The message follows the bounds: min 1 and max 1 with 0 given reads "takes 1 parameter, got 0";
  // min 2, max 3 with 4 given reads "takes 2 to 3 parameters, got 4".
  if (max == min)
    throw CException(__FILE__, __LINE__, "%s takes %d parameter%s, got %d", modelName, min, min == 1 ? "" : "s", n);
  if (max == kNoUpperLimit)
    throw CException(__FILE__, __LINE__, "%s takes at least %d parameter%s, got %d", modelName, min,
                     min == 1 ? "" : "s", n);
  throw CException(__FILE__, __LINE__, "%s takes %d to %d parameters, got %d", modelName, min, max, n);
}

void IFunction::init() {
  // Once addRef has run, a later init leaves the probe, the cache shape and the counters alone.
  if (refCount != 0) return;
  cacheProbe = std::make_unique<CacheProbe>();
  // The probe is replaced before onInit runs, where a model sets its key length and cache size;
  // the counters are zeroed after it.
  onInit();
  nrComputed = 0;
  nrEvals = 0;
}

void IFunction::release() {
  // The object deletes itself, so the caller must not touch the pointer after the last release.
  if (--refCount == 0) delete this;
}

void IFunction::storeNrPointsOnce(int n) {
  // The post-increment counts every call, but only the first count is kept and passed on:
  // setNrPoints(100) then setNrPoints(200) leaves nrPoints 100 and nrPointsCalls 2.
  if (nrPointsCalls++ > 0) return;
  nrPoints = n;
  onSetNrPoints(n);
}

// Visits the entries in list order until one matches, ageing each visited entry and remembering the
// replacement candidate; returns the matching index or -1.
int IFunction::findEntry(const double* key) {
  CacheProbe& probe = *cacheProbe;
  probe.nrCacheParam = nrCacheParam;
  probe.nrExtraKeys = nrExtraKeys;
  probe.key = key;
  probe.extraKeys = extraKeys;
  probe.oldest = nullptr;
  for (size_t i = 0; i < cache.size(); ++i) {
    CResult* entry = cache[i].get();
    // The candidate's age already includes this lookup's increment: a later entry takes over only when
    // it is older by two or more.
    if (!probe.oldest || entry->age > probe.oldest->age) probe.oldest = entry;
    ++entry->age;
    // Exact comparison is the rule for keys: a NaN never matches.
    const bool sameKey = std::equal(key, key + probe.nrCacheParam, entry->key.get());
    // Extra keys are stored in the same array as the cache parameters, right after them.
    const bool sameExtra =
        probe.nrExtraKeys == 0 ||
        std::equal(probe.extraKeys, probe.extraKeys + probe.nrExtraKeys, entry->key.get() + probe.nrCacheParam);
    if (sameKey && sameExtra) {
      // A hit becomes the youngest entry; the entries after it are neither visited nor aged in
      // this lookup.
      entry->age = 0;
      return static_cast<int>(i);
    }
  }
  // On a miss every entry has been visited, so probe.oldest names the candidate that
  // replaceOrAppend reuses.
  return -1;
}

// On a miss: the oldest entry once the cache is full, else a new entry at the end.
CResult* IFunction::replaceOrAppend() {
  // The cache is non-empty here, so findEntry visited at least one entry and oldest is set.
  if (!cache.empty() && static_cast<int>(cache.size()) >= cacheSize) {
    CResult* entry = cacheProbe->oldest;
    entry->age = 0;
    // The reused entry keeps its key array; checkParams overwrites its contents next.
    const auto at = std::find_if(cache.begin(), cache.end(), [entry](const auto& e) { return e.get() == entry; });
    currentEntry = static_cast<int>(at - cache.begin());
    return entry;
  }
  std::unique_ptr<CResult> entry{newCacheEntry()};
  // One array holds both parts of the key: 2 cache parameters and 1 extra key make 3 doubles.
  entry->key = std::make_unique<double[]>(nrCacheParam + nrExtraKeys);
  cache.push_back(std::move(entry));
  currentEntry = static_cast<int>(cache.size()) - 1;
  return cache.back().get();
}

int IFunction::checkParams(const double* key) {
  // The probe is created lazily for a model that was looked up without going through init.
  if (!cacheProbe) cacheProbe = std::make_unique<CacheProbe>();
  const int match = findEntry(key);
  // On a miss the size is only provisional; replaceOrAppend sets the real index.
  currentEntry = match >= 0 ? match : static_cast<int>(cache.size());
  if (match >= 0) {
    setCurrentData(cache[match].get());
    return 1;
  }
  CResult* entry = replaceOrAppend();
  setCurrentData(entry);
  // The key is stored only after a miss, so the same parameters hit the entry next time.
  std::copy(key, key + nrCacheParam, entry->key.get());
  if (nrExtraKeys > 0) std::copy(extraKeys, extraKeys + nrExtraKeys, entry->key.get() + nrCacheParam);
  return 0;
}

bool IFunction::selectCacheEntry(bool needsPointCount) {
  // Cached vectors have nrPoints elements; a model evaluated before its count was fixed would overrun them.
  if (needsPointCount && nrPoints <= 0) {
    THROW_CEXCEPTION("a cached model was evaluated before its point count was set (%d points)", nrPoints);
  }
  double* key = nullptr;
  // The model points key at its own storage, which holds the current values.
  getCacheParams(key);
  return checkParams(key) != 0;
}

// --- IFunctionY

IFunctionY::IFunctionY() = default;
IFunctionY::~IFunctionY() = default;

void IFunctionY::setNrPoints(int n) { storeNrPointsOnce(n); }
int IFunctionY::getReturnType() { return ReturnY; }
int IFunctionY::getCallType() { return CallComponent; }

// The static_cast relies on newCacheEntry of this kind, which creates a CResultY.
void IFunctionY::setCurrentData(CResult* entry) { currentY = &static_cast<CResultY*>(entry)->y; }

// The vector's length is fixed when the entry is made, from the first point count.
CResult* IFunctionY::newCacheEntry() { return new CResultY(nrPoints); }

void IFunctionY::eval(CVectorCOW& y, CBrowser* b) {
  if (evalThroughCache(true, [&] { compute(y, b); }, [&] { compute(*currentY, b); })) {
    // The copy happens only when the cache is on; with it off, compute has already written into y.
    y = *currentY;
  }
}

bool IFunctionY::availablebrowser(CBrowser*) { return false; }

// --- IFunctionCS

IFunctionCS::IFunctionCS() = default;
IFunctionCS::~IFunctionCS() = default;

void IFunctionCS::setNrPoints(int n) { storeNrPointsOnce(n); }
int IFunctionCS::getReturnType() { return ReturnCS; }
int IFunctionCS::getCallType() { return CallComponent; }

void IFunctionCS::setCurrentData(CResult* entry) {
  auto* cs = static_cast<CResultCS*>(entry);
  currentC = &cs->c;
  currentS = &cs->s;
}

CResult* IFunctionCS::newCacheEntry() { return new CResultCS(nrPoints); }

void IFunctionCS::eval(CVectorCOW& c, CVectorCOW& s, CBrowser* b) {
  // A miss computes c and s into the same entry, so both share one key.
  if (evalThroughCache(true, [&] { compute(c, s, b); }, [&] { compute(*currentC, *currentS, b); })) {
    c = *currentC;
    s = *currentS;
  }
}

bool IFunctionCS::availablebrowser(CBrowser*) { return false; }

void IFunctionCS::setOutFileC(const char* name) {
  if (name) {
    outFileC = name;
  } else {
    outFileC.reset();
  }
}

void IFunctionCS::setOutFileS(const char* name) {
  if (name) {
    outFileS = name;
  } else {
    outFileS.reset();
  }
}

void IFunctionCS::setSplitting(const char* kind) {
  // Splitting is switched on first, so a null kind or an unknown text leaves it on with the old
  // splitType.
  splitting = true;
  if (!kind) return;
  if (strcasecmp(kind, "fcc") == 0) {
    splitType = 1;
  } else if (strcasecmp(kind, "bcc") == 0) {
    splitType = 2;
  } else if (strcasecmp(kind, "all") == 0) {
    splitType = 100;
  } else if (strcasecmp(kind, "none") == 0) {
    splitting = false;
  }
}

// --- IFunctionV

IFunctionV::IFunctionV() = default;
IFunctionV::~IFunctionV() = default;

void IFunctionV::setNrPoints(int n) { storeNrPointsOnce(n); }
int IFunctionV::getReturnType() { return ReturnV; }
int IFunctionV::getCallType() { return CallComponent; }

void IFunctionV::setCurrentData(CResult* entry) { currentV = &static_cast<CResultV*>(entry)->v; }

// A value entry holds no vectors, so it does not depend on nrPoints.
CResult* IFunctionV::newCacheEntry() { return new CResultV; }

void IFunctionV::eval(double& v, CBrowser* b) {
  // A value entry has no vectors, so no point count is needed.
  if (evalThroughCache(false, [&] { compute(v, b); }, [&] { compute(*currentV, b); })) {
    v = *currentV;
  }
}

bool IFunctionV::availablebrowser(CBrowser*) { return false; }

// --- IFunctionF

IFunctionF::IFunctionF() = default;
IFunctionF::~IFunctionF() = default;

int IFunctionF::getCallType() { return CallF; }
void IFunctionF::loadCmd(IParser*) {}
void IFunctionF::unloadCmd(IParser*) {}

void IFunctionF::handleReq(void*, void*& reply, int& length) {
  // The default answers every request with an empty reply of length 0.
  reply = nullptr;
  length = 0;
}
