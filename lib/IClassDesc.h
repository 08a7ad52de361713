// The plug-in interface: class descriptors and the two C exports every plug-in module offers.
#pragma once

#include "VarnExport.h"

class IFunction;
class IImporter;

// Describes one class of a plug-in module and makes its objects. The kernel keeps registered
// descriptors for the life of the process and deletes the ones it refuses.
class VARN_API IClassDesc {
public:
  // Kinds returned by getType.
  static constexpr int kFunctionClass = 0;
  static constexpr int kImportClass = 1;

  // A new object of the class, null when it cannot be made. Its static type is the kind's
  // interface: a function class returns an IFunction*, an import class an IImporter*, each
  // converted to void* from that interface pointer (never from the concrete class pointer).
  virtual void* create() = 0;
  // The class's name; for a function class the script name that calls it.
  virtual const char* getName() = 0;
  // kFunctionClass or kImportClass.
  virtual int getType() = 0;
  virtual ~IClassDesc();
};

// Descriptor of a model function class (kind 0).
class VARN_API IFunctionDesc : public IClassDesc {
public:
  int getType() override { return kFunctionClass; }
  ~IFunctionDesc() override;
};

// Descriptor of a data-import class (kind 1).
class VARN_API IImportDesc : public IClassDesc {
public:
  int getType() override { return kImportClass; }
  // The data file extension it serves, without the dot ("xy"); case-sensitive.
  virtual const char* getExtension() = 0;
  // The axis kinds (spaces) it reads, as a text; loadData looks for the script's space in it.
  virtual const char* getSpaces() = 0;
  ~IImportDesc() override;
};

// What a plug-in module exports (defined by each module, resolved by the kernel with dlsym).
extern "C" {
// The number of descriptors the module offers.
VARN_API int getClassNumber();
// A new descriptor for 0 <= i < getClassNumber(), null for any other i.
VARN_API IClassDesc* getClassDesc(int i);
}

// The exports' types as the loader resolves them.
using GetClassNumberFunc = int (*)();
using GetClassDescFunc = IClassDesc* (*)(int);

// Typed creation through a descriptor of the matching kind.
inline IFunction* createFunctionFrom(IClassDesc& desc) {
  return static_cast<IFunction*>(desc.create());
}
inline IImporter* createImporterFrom(IClassDesc& desc) {
  return static_cast<IImporter*>(desc.create());
}
