// Loader test module: the one module in a Release folder.
#include "LoaderDescs.h"

using namespace loadertest;

extern "C" VARN_API int getClassNumber() { return 1; }

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  return i == 0 ? new CTagFunctionDesc("ReleaseFn", 5) : nullptr;
}
