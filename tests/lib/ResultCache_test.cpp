// The result cache: exact age-based replacement, hits without copies, and the counter line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CBrowser.h"
#include "CException.h"
#include "IFunction.h"

namespace {

constexpr int kPoints = 3;

// A y model whose result is identified by one key double: y_i = 10 key + i.
class KeyedModel : public IFunctionY {
public:
  explicit KeyedModel(int size) : size(size) {}
  void onInit() override {
    cacheSize = size;
    nrCacheParam = 1;
  }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& k) override { k = &key; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = 10 * key + i;
  }
  int entry() const { return currentEntry; }

  double key = 0;

private:
  int size;
};

// A model set up as the kernel sets one up, over kPoints points, released when the fixture ends.
class CacheFixture : public testing::Test {
protected:
  void make(int cacheSize) {
    model = new KeyedModel(cacheSize);
    model->init();
    model->addRef();
    model->setNrPoints(kPoints);
  }
  // Evaluates at key and says whether the model computed ('M') or answered from the cache ('H').
  char evalAt(double key, CVectorCOW& y) {
    model->key = key;
    const int before = model->getNrComputed();
    model->eval(y, &browser);
    return model->getNrComputed() > before ? 'M' : 'H';
  }
  void TearDown() override {
    if (!model) return;
    testing::internal::CaptureStdout();
    model->release();
    trace = testing::internal::GetCapturedStdout();
  }

  double points[kPoints] = {0.1, 0.2, 0.3};
  CBrowser browser{1, kPoints, points, 0};
  KeyedModel* model = nullptr;
  std::string trace;
};

}  // namespace

TEST_F(CacheFixture, ReplacementFollowsEntryAges) {
  struct Row {
    const char* name;
    int cacheSize;
    std::vector<double> keys;
    std::string outcome;       // M computed, H cache hit, per eval
    std::vector<int> entries;  // entry used by each eval; empty when the cache is off
  };
  const double A = 1, B = 2, C = 3, D = 4, E = 5, F = 6, N = std::nan("");
  // Expected rows traced by hand through the rule: visit in list order, the candidate is replaced by a later
  // entry only when that one's age before the lookup exceeds the candidate's by two or more.
  const Row rows[] = {
      {"size 2: C replaces A, whose entry comes first", 2, {A, B, A, C, B, A}, "MMHMHM", {0, 1, 0, 0, 1, 0}},
      // A plain LRU would hit on the fifth eval (C); here the fourth eval replaced C by A and the fifth
      // replaces B, which has aged by two.
      {"size 2: A,B,C,A,C misses five times", 2, {A, B, C, A, C, A, B}, "MMMMMHM", {0, 1, 0, 0, 1, 0, 0}},
      // The sixth eval replaces D (age 1) rather than C (age 2): C is not older by two than the candidate.
      {"size 3: not least recently used", 3, {A, B, C, D, E, F, C}, "MMMMMMH", {0, 1, 2, 0, 1, 0, 2}},
      {"size 1: alternating keys reuse the single entry", 1, {A, B, A, C}, "MMMM", {0, 0, 0, 0}},
      {"size 1: a repeated key hits", 1, {A, A}, "MH", {0, 0}},
      {"size 0: every eval computes", 0, {A, B, A, C, A}, "MMMMM", {}},
      {"a NaN key never hits", 2, {N, N}, "MM", {0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    make(r.cacheSize);
    std::string outcome;
    for (size_t i = 0; i < r.keys.size(); ++i) {
      CVectorCOW y(kPoints);
      outcome += evalAt(r.keys[i], y);
      if (!r.entries.empty()) {
        EXPECT_EQ(model->entry(), r.entries[i]) << "eval " << i;
      }
      // Whatever the path, the caller sees the result for its key.
      if (!std::isnan(r.keys[i])) {
        EXPECT_EQ(y.get(2), 10 * r.keys[i] + 2) << "eval " << i;
      }
    }
    EXPECT_EQ(outcome, r.outcome);
    TearDown();
    model = nullptr;
  }
}

TEST_F(CacheFixture, HitSharesAndCallerWritesDoNotReachTheCache) {
  make(2);
  CVectorCOW first(kPoints);
  evalAt(7, first);
  CVectorCOW second(kPoints);
  ASSERT_EQ(evalAt(7, second), 'H');
  EXPECT_EQ(first(0), second(0)) << "a hit hands out the cached storage, no copy";
  second[0] = -1;
  CVectorCOW third(kPoints);
  ASSERT_EQ(evalAt(7, third), 'H');
  EXPECT_EQ(third[0], 70.0);  // 10 * 7 + 0
}

TEST_F(CacheFixture, ReplacedEntryLeavesHoldersTheirValues) {
  make(1);
  CVectorCOW held(kPoints);
  evalAt(1, held);
  CVectorCOW other(kPoints);
  ASSERT_EQ(evalAt(2, other), 'M');  // overwrites the single entry
  EXPECT_EQ(held[1], 11.0);
  EXPECT_EQ(other[1], 21.0);
}

TEST_F(CacheFixture, CacheOffWritesIntoTheCallersStorage) {
  make(0);
  double buffer[kPoints] = {};
  CVectorCOW y(buffer, kPoints);
  evalAt(4, y);
  EXPECT_EQ(buffer[2], 42.0);
}

TEST_F(CacheFixture, TraceLineCountsComputesAndEvals) {
  make(2);
  const double keys[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4};  // each new key computes once
  for (double k : keys) {
    CVectorCOW y(kPoints);
    evalAt(k, y);
  }
  TearDown();
  model = nullptr;
  EXPECT_EQ(trace, "Called 4/10\n");
}

TEST_F(CacheFixture, CachedModelWithoutPointCountIsAnErrorNotAnOverrun) {
  model = new KeyedModel(2);
  model->init();
  model->addRef();
  CVectorCOW y(kPoints);
  EXPECT_THROW(evalAt(1, y), CException);
}
