// Builds whole-pattern models for tests and benchmarks: the records as the commands make them,
// component stand-ins from tests/modules loaded as modules, and an evaluation on given points.
#pragma once

#include "CBrowser.h"
#include "CException.h"
#include "CMorlan.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "ComponentFrame.h"
#include "Geometry.h"
#include "IClassDesc.h"
#include "ModelKind.h"

#include <dlfcn.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace varn::testing {

// A new model of the first class of folder/moduleName.so, created through its descriptor as the
// kernel does; the module stays loaded for the life of the process.
inline IFunction* createFromModuleIn(const std::string& folder, const std::string& moduleName) {
  static std::map<std::string, void*> handles;
  const std::string path = folder + "/" + moduleName + ".so";
  void*& handle = handles[path];
  if (handle == nullptr) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) THROW_CEXCEPTION("cannot load %s: %s", path.c_str(), dlerror());
  }
  auto describe = reinterpret_cast<GetClassDescFunc>(dlsym(handle, "getClassDesc"));
  if (describe == nullptr) THROW_CEXCEPTION("%s exports no getClassDesc", moduleName.c_str());
  std::unique_ptr<IClassDesc> desc{describe(0)};
  return createFunctionFrom(*desc);
}

// A model of a test module (tests/modules), as createFromModuleIn.
inline IFunction* createFromModule(const std::string& moduleName) {
  return createFromModuleIn(VARN_TEST_MODULE_DIR, moduleName);
}

class MorlanModelBuilder {
 public:
  MorlanModelBuilder() : morlan(new CMorlan) {
    morlan->init();
    morlan->addRef();
  }
  ~MorlanModelBuilder() {
    morlan->release();  // releases the attached components too
  }
  MorlanModelBuilder(const MorlanModelBuilder&) = delete;
  MorlanModelBuilder& operator=(const MorlanModelBuilder&) = delete;

  CMorlan& model() { return *morlan; }

  CParameter* param(const char* name, double value) {
    params.push_back(std::make_unique<CParameter>(name));
    params.back()->forceValue(value);
    return params.back().get();
  }

  // A cubic or other phase with right angles (addPhase a, a, a, 90, 90, 90, lattice).
  CPhase& phase(double aNm, const char* lattice) {
    auto p = std::make_unique<CPhase>();
    p->a = p->b = p->c = param("a", aNm);
    p->alpha = p->beta = p->gamma = param("angle", 90.0);
    const LatticeKind kind = latticeFromName(lattice);
    p->latticeName = lattice;
    p->splitKind = kind.splitKind;
    p->crystalFamily = kind.crystalFamily;
    p->spaceGroup = kind.spaceGroup;
    morlan->phases.push_back(std::move(p));
    morlan->currentPhase = morlan->phases.back().get();
    return *morlan->currentPhase;
  }

  CPeak& peak(CPhase& p, double h, double k, double l, double intensity) {
    auto r = std::make_unique<CPeak>();
    r->h = h;
    r->k = k;
    r->l = l;
    r->intensity = param("I", intensity);
    p.peaks.push_back(std::move(r));
    return *p.peaks.back();
  }

  // addWavelength (kind 0, nm, widths in thousandths of nm) or addEnergy (kind 1, eV).
  CWavelength& radiation(int kind, double value, double irel, double widthL = 0.0,
                         double widthG = 0.0) {
    auto w = std::make_unique<CWavelength>();
    w->kind = kind;
    w->value = param("wl", value);
    w->irel = param("Irel", irel);
    w->widthL = param("wL", widthL);
    w->widthG = param("wG", widthG);
    morlan->wavelengths.push_back(std::move(w));
    return *morlan->wavelengths.back();
  }

  // A component stand-in with one parameter per value, attached to list the way the attach
  // commands do (one reference, owner link set).
  IFunction* attach(ModelList& list, const char* moduleName, std::initializer_list<double> values) {
    IFunction* component = createFromModule(moduleName);
    for (double v : values) component->addParam(param("p", v));
    component->init();
    return attachModel(list, component);
  }

  // An initialised component (its arguments already read) attached to list the same way.
  IFunction* attachModel(ModelList& list, IFunction* component) {
    list.emplace_back(component);
    if (IFunctionY* y = asYModel(component)) {
      y->owner = morlan;
    } else if (IFunctionV* v = asValueModel(component)) {
      v->owner = morlan;
    } else if (IFTestCS* cs = asFourierComponent(component)) {
      cs->owner = morlan;
    }
    return component;
  }

  // The pattern at the points (space: 0 2theta in degrees, 1 q in 1/A, 2 q in 1/nm, 3 s).
  // The first call fixes the point count, as the fit's prepare does.
  std::vector<double> evaluate(std::vector<double> points, int space) {
    const int n = static_cast<int>(points.size());
    if (morlan->getNrPointsCalls() == 0) morlan->setNrPoints(n);
    CBrowser browser(1, n, points.data(), space);
    CVectorCOW y(n);
    morlan->eval(y, &browser);
    const CVectorCOW& values = y;
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) out[i] = values[i];
    return out;
  }

 private:
  CMorlan* morlan;
  std::vector<std::unique_ptr<CParameter>> params;
};

}  // namespace varn::testing
