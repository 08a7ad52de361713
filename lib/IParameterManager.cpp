// IParameterManager: deletes the parameters it owns; the destructor is the key function.
#include "IParameterManager.h"

IParameterManager::IParameterManager() = default;
IParameterManager::~IParameterManager() = default;
