// Loader test module: a name taken already, then a null descriptor before a third class.
#include "LoaderDescs.h"

using namespace loadertest;

extern "C" VARN_API int getClassNumber() { return 3; }

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  switch (i) {
    case 0: return new CTagFunctionDesc("Shared", 2);
    case 2: return new CTagFunctionDesc("NeverSeen", 2);
    default: return nullptr;
  }
}
