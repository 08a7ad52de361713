// Keys, versions and the memory bound of the whole-pattern model's stored results.
#include "ReuseStore.h"

#include "CParameter.h"
#include "IFunction.h"

#include <algorithm>
#include <cstring>

namespace varn {

namespace {

// Distinct recent inputs kept per part: the base, a derivative step, a trial and one more.
constexpr std::size_t kRecentKeys = 4;

}  // namespace

// A missing parameter adds 0.0, so the key keeps one slot per position and the lengths of keys
// still match.
void InputKey::add(CParameter* p) { values.push_back(p != nullptr ? p->getValue() : 0.0); }

void InputKey::addParameters(IFunction* model) {
  for (int i = 0; i < model->getNrParams(); ++i) add(model->getParameter(i));
}

// Keys match only when the values are equal bit for bit, so 0.0 and -0.0 count as different
// inputs.
bool InputKey::operator==(const InputKey& other) const {
  return values.size() == other.values.size() &&
         (values.empty() || std::memcmp(values.data(), other.values.data(), values.size() * sizeof(double)) == 0);
}

// Each call advances the clock, so the least recently asked key can be found; new keys get a fresh
// id from nextId, and an evicted key's id is never handed out again.
int KeyHistory::idOf(const InputKey& key) {
  ++clock;
  for (Seen& seen : recent) {
    if (seen.key == key) {
      seen.used = clock;
      return seen.id;
    }
  }
  if (recent.size() < kRecentKeys) {
    recent.push_back({key, nextId++, clock});
    return recent.back().id;
  }
  // With four keys kept, the least recently used one is replaced.
  Seen& oldest = *std::min_element(recent.begin(), recent.end(),
                                   [](const Seen& a, const Seen& b) { return a.used < b.used; });
  oldest = {key, nextId++, clock};
  return oldest.id;
}

StoredResult* ResultVersions::find(int id, const std::array<double, 7>& identity) {
  for (StoredResult& v : versions) {
    // Id 0 marks an empty or reclaimed slot and never matches.
    if (v.id == id && id != 0 && std::memcmp(v.identity.data(), identity.data(), sizeof identity) == 0) {
      v.used = ++clock;
      return &v;
    }
  }
  return nullptr;
}

// The first slot with id 0 is chosen, otherwise the least recently used one; its id stays 0 until
// the caller sets it.
StoredResult* ResultVersions::claim(std::size_t nrValues, ReuseBudget& budget) {
  StoredResult* target = &versions[0];
  for (StoredResult& v : versions) {
    if (v.id == 0) {
      target = &v;
      break;
    }
    if (v.used < target->used) target = &v;
  }
  target->id = 0;
  if (target->values.size() != nrValues) {
    // Only growth is charged: going from 10 to 12 values takes 16 bytes, and shrinking gives none
    // back.
    if (nrValues > target->values.size() && !budget.take((nrValues - target->values.size()) * sizeof(double))) {
      return nullptr;
    }
    target->values.resize(nrValues);
  }
  target->used = ++clock;
  return target;
}

bool ReuseBudget::take(std::size_t bytes) {
  // Comparing with the remaining room avoids an overflowing sum; a refused request takes nothing.
  if (bytes > kBytes - taken) return false;
  taken += bytes;
  return true;
}

ReuseStore::SubReflection& ReuseStore::subReflection(std::size_t i) {
  while (subReflections.size() <= i) subReflections.push_back(std::make_unique<SubReflection>());
  return *subReflections[i];
}

ResultVersions& ReuseStore::patternTerm(std::size_t i) {
  while (patternTerms.size() <= i) patternTerms.push_back(std::make_unique<ResultVersions>());
  return *patternTerms[i];
}

}  // namespace varn
