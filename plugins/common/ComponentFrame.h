// What every component plug-in shares: the Fourier-coefficient base IFTestCS, the argument
// helpers of argument callbacks, the owner's wavelength, the destructor trace, and the
// descriptor and export helpers.
//
// Argument callbacks test the count and the kinds first argument first, without taking
// anything; then take string arguments from the back, then parameters from the back, so that
// parameter 0 is the last parameter argument of the script call.
#pragma once

#include "IClassDesc.h"
#include "IFunction.h"
#include "IParser.h"

#include <iterator>
#include <memory>
#include <new>

// Exported C functions of a plug-in module (the kernel finds them with dlsym).
#define VARN_PLUGIN_EXPORT extern "C" VARN_API

namespace varn {

// Energy in eV to wavelength in nm: lambda = 1239.8 / E.
constexpr double kEnergyToWavelength = 1239.8;

// Base of the Fourier-coefficient components. owner is the whole-pattern model that attached
// the component with convolve or convolveFourier; null until then.
class IFTestCS : public IFunctionCS {
 public:
  IFTestCS();
  ~IFTestCS() override;

  IFunctionF* owner = nullptr;
};

// The error idiom: marks the call failed with message; returns 1 for the handler to return.
int reportError(IParser* parser, const char* message);

// When argument i is neither a parameter nor a number, reports message and returns true.
// The argument stays on the stack either way.
bool checkParameter(int i, IParser* parser, const char* message);

// The last remaining argument, taken: a parameter (a number becomes a fixed one), or a text.
CParameter* takeLastParameter(IParser* parser);
std::unique_ptr<char[]> takeLastString(IParser* parser);

// Adds count parameters to model, taking them from the back of the argument list.
void takeParametersFromBack(IParser* parser, IFunction* model, int count);

// The wavelength in nm the owner computes with; 0.0 without an owner or a radiation component.
double getCurrentWavelength(IFunctionF* owner);

// The destructor trace of a component: "<className> v.<version> ", no newline.
void printTrace(const char* className, int version);

// A descriptor maker for the export table.
using DescMaker = IClassDesc* (*)();

template <class Desc>
IClassDesc* makeDesc() {
  return new (std::nothrow) Desc;
}

// A new descriptor for 0 <= i < count, null otherwise.
IClassDesc* describeClass(const DescMaker* makers, int count, int i);

}  // namespace varn

// A model-function descriptor class: creates ModelClass under scriptName, kind 0.
#define VARN_FUNCTION_DESC(DescClass, ModelClass, scriptName)                  \
  class DescClass final : public IFunctionDesc {                               \
   public:                                                                     \
    void* create() override {                                                  \
      IFunction* model = new (std::nothrow) ModelClass;                        \
      return model; /* converted from the interface pointer */                 \
    }                                                                          \
    const char* getName() override { return scriptName; }                      \
  }

// The two exports of a plug-in module, numbering the given descriptor makers from 0:
//   VARN_PLUGIN_CLASSES(&varn::makeDesc<CNivoDesc>);
#define VARN_PLUGIN_CLASSES(...)                                                          \
  namespace {                                                                             \
  const ::varn::DescMaker kVarnDescMakers[] = {__VA_ARGS__};                             \
  }                                                                                       \
  VARN_PLUGIN_EXPORT int getClassNumber() {                                               \
    return static_cast<int>(std::size(kVarnDescMakers));                                  \
  }                                                                                       \
  VARN_PLUGIN_EXPORT IClassDesc* getClassDesc(int i) {                                    \
    return ::varn::describeClass(kVarnDescMakers, static_cast<int>(std::size(kVarnDescMakers)), i); \
  }
