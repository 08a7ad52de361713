// The question a long pass of model evaluations asks between two of them: has its result
// stopped being wanted (a stop from the client)?
#pragma once

#include <functional>

// True abandons the pass; an empty check never does.
using AbandonCheck = std::function<bool()>;

inline bool abandoned(const AbandonCheck& check) { return check && check(); }
