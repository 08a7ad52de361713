// A held reference on a model object: addRef when taken, release when the holder goes.
#pragma once

#include <vector>

class IFunction;

namespace varn {

class ModelRef {
 public:
  explicit ModelRef(IFunction* model);  // takes one reference
  ~ModelRef();                          // gives it back
  ModelRef(ModelRef&& other) noexcept : model_(other.model_) { other.model_ = nullptr; }
  ModelRef& operator=(ModelRef&& other) noexcept;
  ModelRef(const ModelRef&) = delete;
  ModelRef& operator=(const ModelRef&) = delete;

  IFunction* get() const { return model_; }

 private:
  IFunction* model_;
};

// An attach list: the models in attach order, each holding one reference.
using ModelList = std::vector<ModelRef>;

}  // namespace varn
