// Loader test module: a function and an importer, first in byte order.
#include "LoaderDescs.h"

using namespace loadertest;

extern "C" VARN_API int getClassNumber() { return 2; }

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  switch (i) {
    case 0: return new CTagFunctionDesc("Shared", 1);
    case 1: return new CTagImportDesc("DatImport", "dat", 1);
    default: return nullptr;
  }
}
