// Reference holding for attached models.
#include "ModelRef.h"

#include "IFunction.h"

namespace varn {

// A null model holds no reference, so the constructor and destructor skip the calls.
ModelRef::ModelRef(IFunction* model) : model_(model) {
  if (model_ != nullptr) model_->addRef();
}

ModelRef::~ModelRef() {
  if (model_ != nullptr) model_->release();
}

// Guarding self-assignment keeps the held reference from being released.
ModelRef& ModelRef::operator=(ModelRef&& other) noexcept {
  if (this != &other) {
    if (model_ != nullptr) model_->release();
    model_ = other.model_;
    other.model_ = nullptr;
  }
  return *this;
}

}  // namespace varn
