// Cache entries: the destructors are the key functions.
#include "CResult.h"

CResult::CResult() = default;
CResult::~CResult() = default;

CResultY::CResultY(int nrPoints) : y(nrPoints) {}
CResultY::~CResultY() = default;

CResultCS::CResultCS(int nrPoints) : c(nrPoints), s(nrPoints) {}
CResultCS::~CResultCS() = default;

CResultV::CResultV() = default;
CResultV::~CResultV() = default;
