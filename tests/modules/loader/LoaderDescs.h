// Descriptors for the loader's test modules: each class says which module made it by its tag.
#pragma once

#include "CBrowser.h"
#include "IClassDesc.h"
#include "IFunction.h"
#include "IImporter.h"
#include "VarnExport.h"

namespace loadertest {

// A one-value model whose data kind is the tag of the module that made it.
class CTagModel : public IFunctionV {
public:
  explicit CTagModel(int tag) : tag(tag) {}
  void onInit() override {}
  int getDataKind() override { return tag; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(double& v, CBrowser*) override { v = tag; }

private:
  int tag;
};

// An importer whose load answers with the tag of the module that made it.
class CTagImporter : public IImporter {
public:
  explicit CTagImporter(int tag) : tag(tag) {}
  int load(const char*, const char*, const char*, double, CData**) override { return tag; }
  int save(const char*, CData*) override { return tag; }

private:
  int tag;
};

class CTagFunctionDesc : public IFunctionDesc {
public:
  CTagFunctionDesc(const char* name, int tag) : name(name), tag(tag) {}
  void* create() override { return static_cast<IFunction*>(new CTagModel(tag)); }
  const char* getName() override { return name; }

private:
  const char* name;
  int tag;
};

class CTagImportDesc : public IImportDesc {
public:
  CTagImportDesc(const char* name, const char* ext, int tag) : name(name), ext(ext), tag(tag) {}
  void* create() override { return static_cast<IImporter*>(new CTagImporter(tag)); }
  const char* getName() override { return name; }
  const char* getExtension() override { return ext; }
  const char* getSpaces() override { return "tth q"; }

private:
  const char* name;
  const char* ext;
  int tag;
};

// A descriptor of a kind the kernel does not know.
class COddDesc : public IClassDesc {
public:
  void* create() override { return nullptr; }
  const char* getName() override { return "Strange"; }
  int getType() override { return 2; }
};

}  // namespace loadertest
