// Loader test module: a lower-case name, last in byte order.
#include "LoaderDescs.h"

using namespace loadertest;

extern "C" VARN_API int getClassNumber() { return 1; }

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  return i == 0 ? new CTagFunctionDesc("Lower", 4) : nullptr;
}
