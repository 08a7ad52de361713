// What one evaluation of the whole-pattern model keeps for the next ones: results tagged with
// the values of everything that fed them, so that an evaluation whose inputs for a part are
// the same as in one of the last few takes that part as it is instead of recomputing it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CParameter;
class IFunction;

namespace varn {

// The inputs of a part as a list of numbers, compared bit for bit (a -0.0 is not a 0.0, and a
// NaN never matches, so such an input is always recomputed).
class InputKey {
 public:
  void clear() { values.clear(); }
  void add(double v) { values.push_back(v); }
  void add(CParameter* p);
  void addParameters(IFunction* model);
  void append(const InputKey& other) { values.insert(values.end(), other.values.begin(), other.values.end()); }
  bool operator==(const InputKey& other) const;

 private:
  std::vector<double> values;
};

// The last few distinct keys of one part and the number each was given: equal inputs get the
// same number, so stored results are tagged and found by a number instead of a list.
class KeyHistory {
 public:
  int idOf(const InputKey& key);

 private:
  struct Seen {
    InputKey key;
    int id;
    std::uint64_t used;
  };
  std::vector<Seen> recent;
  int nextId = 1;
  std::uint64_t clock = 0;
};

// One stored result: values and a few scalars, tagged with the key id that produced them and
// with the identity of the reflection it belongs to.
struct StoredResult {
  int id = 0;  // 0: empty, or being written
  std::array<double, 7> identity{};
  std::vector<double> values;
  double scalar = 0.0;  // norm of a profile; a flag for the abscissae
  int first = 0, last = 0;  // the range of points a contribution covers
  std::uint64_t used = 0;
};

// The stored versions of one part (the two most recent inputs: a derivative step and the
// values it returns to).
class ResultVersions {
 public:
  static constexpr int kVersions = 2;
  // The version computed from key id for this identity, or null.
  StoredResult* find(int id, const std::array<double, 7>& identity);
  // A version to overwrite (the empty or least recently used one), marked empty while it is
  // written; null when the store's memory budget does not allow it.
  StoredResult* claim(std::size_t nrValues, class ReuseBudget& budget);

 private:
  std::array<StoredResult, kVersions> versions;
  std::uint64_t clock = 0;
};

// A bound on the memory all stored results of one model may hold, so that patterns with very
// many sub-reflections fall back to recomputing instead of growing without limit.
class ReuseBudget {
 public:
  static constexpr std::size_t kBytes = std::size_t{256} << 20;
  bool take(std::size_t bytes);

 private:
  std::size_t taken = 0;
};

// The stored parts of one model: per sub-reflection (in evaluation order) its profile, its
// contribution per unit intensity and its cycle terms; per pattern-wide model its values; the
// shifted abscissae.
struct ReuseStore {
  struct SubReflection {
    ResultVersions profile, unit, cycle;
  };
  SubReflection& subReflection(std::size_t i);
  ResultVersions& patternTerm(std::size_t i);

  ReuseBudget budget;
  ResultVersions abscissae;
  KeyHistory shiftKeys;
  std::vector<KeyHistory> profileKeys, unitKeys, cycleKeys;  // one per phase
  std::vector<KeyHistory> patternKeys;                       // one per pattern-wide model
  std::vector<std::unique_ptr<SubReflection>> subReflections;
  std::vector<std::unique_ptr<ResultVersions>> patternTerms;
  // Where a part is computed when it is not to be kept (reuse off, or the budget spent).
  StoredResult scratchProfile, scratchUnit, scratchCycle, scratchTerm, scratchAbscissae;
  std::vector<double> givenPoints;  // the data points of the last evaluation
  int givenSpace = -1;
  double dataEpoch = 0.0;           // changes whenever the data points change
};

}  // namespace varn
