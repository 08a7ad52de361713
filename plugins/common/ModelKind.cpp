// Class-name checks of a model's bases, walking the Itanium C++ ABI type descriptions.
#include "ModelKind.h"

#include "ComponentFrame.h"
#include "IFunction.h"

#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

namespace varn {

namespace {

// Type names may carry a leading '*' that marks "compare by address"; the name is what counts.
const char* bareName(const std::type_info& type) {
  // A local type's name carries the leading '*' while the name of the same class seen from another
  // module may not, so the marker is dropped before any name is compared.
  const char* name = type.name();
  return name[0] == '*' ? name + 1 : name;
}

// True when the name of type, or the name of any public base reached by recursion, matches
// baseName exactly; mangled names are compared, so namespaces and nesting count.
bool derivesFromName(const std::type_info& type, const char* baseName) {
  if (std::strcmp(bareName(type), baseName) == 0) return true;
  // A single-inheritance descriptor records exactly one public, non-virtual base, so the walk
  // follows it alone.
  if (auto single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
    return derivesFromName(*single->__base_type, baseName);
  }
  // This descriptor covers multiple or virtual bases; private and protected bases are skipped, so
  // the answer agrees with where an implicit upcast would compile.
  if (auto multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
    for (unsigned i = 0; i < multiple->__base_count; ++i) {
      const abi::__base_class_type_info& base = multiple->__base_info[i];
      if (base.__is_public_p() && derivesFromName(*base.__base_type, baseName)) return true;
    }
  }
  // A class without bases ends the walk here.
  return false;
}

// typeid on the dereferenced object yields its most derived class; a null model fails before it is
// dereferenced.
bool derivesFrom(IFunction* model, const std::type_info& base) {
  return model != nullptr && derivesFromName(typeid(*model), bareName(base));
}

}  // namespace

bool isYModel(IFunction* model) { return derivesFrom(model, typeid(IFunctionY)); }
bool isValueModel(IFunction* model) { return derivesFrom(model, typeid(IFunctionV)); }
bool isCoefficientModel(IFunction* model) { return derivesFrom(model, typeid(IFunctionCS)); }
bool isFourierComponent(IFunction* model) { return derivesFrom(model, typeid(IFTestCS)); }

// The static_cast relies on the name check just made and adjusts for base offsets without run-time
// type data.
IFunctionY* asYModel(IFunction* model) {
  return isYModel(model) ? static_cast<IFunctionY*>(model) : nullptr;
}

IFunctionV* asValueModel(IFunction* model) {
  return isValueModel(model) ? static_cast<IFunctionV*>(model) : nullptr;
}

IFunctionCS* asCoefficientModel(IFunction* model) {
  return isCoefficientModel(model) ? static_cast<IFunctionCS*>(model) : nullptr;
}

// The pointer is converted in two steps, by way of IFunctionCS.
IFTestCS* asFourierComponent(IFunction* model) {
  return isFourierComponent(model) ? static_cast<IFTestCS*>(static_cast<IFunctionCS*>(model))
                                   : nullptr;
}

}  // namespace varn
