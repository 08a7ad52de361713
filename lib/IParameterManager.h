// The owner of a session's parameters: models create their own parameters through it.
#pragma once

#include <memory>
#include <vector>

#include "VarnExport.h"

#include "CParameter.h"

class VARN_API IParameterManager {
public:
  IParameterManager();
  // Deletes every parameter it owns.
  virtual ~IParameterManager();
  IParameterManager(const IParameterManager&) = delete;
  IParameterManager& operator=(const IParameterManager&) = delete;

  // Makes a parameter of that name, appends it to parameters and returns it (owned by the manager).
  virtual CParameter* newParameter(const char* name) = 0;

  // The parameters in fit order; the interpreter appends the ones it makes directly
  // (parameters.emplace_back(p) adopts p).
  std::vector<std::unique_ptr<CParameter>> parameters;
};
