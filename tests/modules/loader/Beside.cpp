// Loader test module: beside a Release folder, so never loaded.
#include "LoaderDescs.h"

using namespace loadertest;

extern "C" VARN_API int getClassNumber() { return 1; }

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  return i == 0 ? new CTagFunctionDesc("BesideFn", 6) : nullptr;
}
