// The job login of a test kernel's own account ("alice" in the fixture's user file).
#pragma once

#include <string>

#include "CJobClient.h"
#include "CKernelProcess.h"

inline JobLogin loginFor(const CKernelProcess& kernel, const std::string& session) {
  JobLogin login;
  login.port = kernel.port();
  login.user = "alice";
  login.password = "secret";
  login.session = session;
  return login;
}
