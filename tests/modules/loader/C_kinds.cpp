// Loader test module: an unknown kind, an extension taken already, a name differing in case.
#include "LoaderDescs.h"

using namespace loadertest;

extern "C" VARN_API int getClassNumber() { return 3; }

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  switch (i) {
    case 0: return new COddDesc;
    case 1: return new CTagImportDesc("OtherDat", "dat", 3);
    case 2: return new CTagFunctionDesc("shared", 3);
    default: return nullptr;
  }
}
