// The listener's destructor lives here so that its type is one and the same in the kernel and
// in every module (dynamic_cast across the loaded modules compares it).
#include "IJobEndListener.h"

IJobEndListener::~IJobEndListener() = default;
