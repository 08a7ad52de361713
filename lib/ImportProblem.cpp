// The importers' reasons, one per thread: a job's loads and saves run on the job's thread.
#include "ImportProblem.h"

#include <utility>

namespace {
thread_local std::string problem;
}  // namespace

void setImportProblem(const std::string& reason) { problem = reason; }

std::string takeImportProblem() { return std::exchange(problem, std::string()); }
