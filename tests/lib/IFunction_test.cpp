// The model interfaces: kinds, reference counting, init, the first point count, splitting and requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"

namespace {

// What the framework called on a test model; outlives the model so that its deletion can be seen.
struct Calls {
  // Counts of the hooks called, so tests can see whether the framework forwarded a call.
  int onInit = 0;
  int onSetNrPoints = 0;
  int lastN = -1;
  bool deleted = false;
};

class TestY : public IFunctionY {
public:
  explicit TestY(Calls& calls) : calls(calls) {}
  // Marks the shared Calls, since the object itself can no longer be inspected once release has
  // deleted it.
  ~TestY() override { calls.deleted = true; }
  void onInit() override { ++calls.onInit; }
  void onSetNrPoints(int n) override {
    ++calls.onSetNrPoints;
    calls.lastN = n;
  }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser*) override { y.zero(); }
  // Exposes the point count the base class kept, so the first-count rule can be checked.
  int points() const { return nrPoints; }

private:
  // A reference, so each Calls object must outlive the model that writes to it.
  Calls& calls;
};

class TestF : public IFunctionF {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser*) override { y.zero(); }
};

class TestCS : public IFunctionCS {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser*) override {
    c.zero();
    s.zero();
  }
};

class TestV : public IFunctionV {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(double& v, CBrowser*) override { v = 1; }
};

// Models are deleted only by their last release; one reference each keeps these tests tidy.
template <class Model>
Model* held(Model* m) {
  // init comes before addRef because once the model is held, init no longer calls onInit.
  m->init();
  m->addRef();
  return m;
}

}  // namespace

TEST(ModelKinds, ReturnAndCallTypes) {
  struct Row {
    const char* name;
    IFunction* model;
    int returnType, callType;
  };
  Calls calls;
  // Only the bindable model has the call type CallF; only the coefficient and value models return
  // something other than ReturnY.
  const Row rows[] = {
      {"y model", held(new TestY(calls)), ReturnY, CallComponent},
      {"bindable model", held(new TestF), ReturnY, CallF},
      {"coefficient model", held(new TestCS), ReturnCS, CallComponent},
      {"value model", held(new TestV), ReturnV, CallComponent},
  };
  testing::internal::CaptureStdout();  // every release prints its counter line
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.model->getReturnType(), r.returnType);
    EXPECT_EQ(r.model->getCallType(), r.callType);
    EXPECT_EQ(r.model->getFunc(), nullptr);
    // Each model holds one reference, so this release deletes it; the Calls object on the stack
    // outlives them.
    r.model->release();
  }
  // All four counter lines read 0/0 because no model was evaluated.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Called 0/0\nCalled 0/0\nCalled 0/0\nCalled 0/0\n");
}

TEST(ModelLifecycle, InitOnlyWhileNobodyHoldsIt) {
  Calls calls;
  auto* m = new TestY(calls);
  m->init();
  m->addRef();
  // Ignored because the model now has a reference; onInit stays at one call.
  m->init();
  EXPECT_EQ(calls.onInit, 1);
  testing::internal::CaptureStdout();
  m->release();
  testing::internal::GetCapturedStdout();
}

TEST(ModelLifecycle, LastReleaseDeletes) {
  Calls calls;
  auto* m = new TestY(calls);
  m->init();
  m->addRef();
  m->addRef();
  testing::internal::CaptureStdout();
  // With two references the first release neither deletes nor prints.
  m->release();
  EXPECT_FALSE(calls.deleted);
  m->release();
  EXPECT_TRUE(calls.deleted);
  // Only the deleting release printed, so the counter line comes with deletion.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Called 0/0\n");
}

TEST(ModelLifecycle, FirstPointCountIsFinal) {
  Calls calls;
  auto* m = held(new TestY(calls));
  m->setNrPoints(100);
  // Ignored for the stored count and without an onSetNrPoints call, but still counted by
  // getNrPointsCalls, which gives 2.
  m->setNrPoints(50);
  EXPECT_EQ(m->points(), 100);
  EXPECT_EQ(calls.onSetNrPoints, 1);
  EXPECT_EQ(calls.lastN, 100);
  EXPECT_EQ(m->getNrPointsCalls(), 2);
  testing::internal::CaptureStdout();
  m->release();
  testing::internal::GetCapturedStdout();
}

TEST(CoefficientModel, Splitting) {
  struct Row {
    const char* name;
    std::vector<const char*> kinds;
    bool splitting;
    int splitType;
  };
  // The text is matched without regard to case. "none" turns splitting off but keeps the last
  // type; unknown text turns splitting on and keeps the type, which is 0 if none was set before.
  const Row rows[] = {
      {"fcc", {"fcc"}, true, 1},
      {"bcc in capitals", {"BCC"}, true, 2},
      {"all", {"All"}, true, 100},
      {"none after fcc keeps the type", {"fcc", "none"}, false, 1},
      {"unknown text keeps the type and splits", {"bcc", "hexagonal"}, true, 2},
      {"unknown text alone", {"hexagonal"}, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestCS m;  // never referenced, so never deleted by release: a stack object is fine here
    for (const char* kind : r.kinds) m.setSplitting(kind);
    EXPECT_EQ(m.split(), r.splitting);
    EXPECT_EQ(m.getSplitType(), r.splitType);
  }
}

TEST(BindableModel, DefaultRequestAnswerIsEmpty) {
  TestF m;
  char request[] = "anything";
  void* reply = request;
  int length = 99;
  // The default answer drops whatever reply and length the caller passed in.
  m.handleReq(request, reply, length);
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(length, 0);
}

TEST(ModelOutputNames, AreCopiesOrAbsent) {
  TestCS m;
  std::string name = "coefficients.txt";
  EXPECT_FALSE(m.savefile());
  // Each name is copied, and setting the C name is what makes savefileC true; the S name was never
  // set, so it stays null.
  m.setOutFile(name.c_str());
  m.setOutFileC(name.c_str());
  name[0] = 'X';  // the caller may release or reuse its text
  EXPECT_STREQ(m.getOutFile(), "coefficients.txt");
  EXPECT_STREQ(m.getOutFileC(), "coefficients.txt");
  EXPECT_TRUE(m.savefileC());
  EXPECT_FALSE(m.savefileS());
  EXPECT_EQ(m.getOutFileS(), nullptr);
}

namespace {

// A model that asks for two or three parameters when it is set up.
class CountedY : public TestY {
public:
  using TestY::TestY;
  // Called during init, so init throws once the number of added parameters is outside 2 to 3, ends
  // included.
  void onInit() override { requireNrParams("CountedY", 2, 3); }
};

}  // namespace

TEST(ModelParameters, AnIndexOutsideTheModelThrowsAndCountsAreChecked) {
  CParameter a("a"), b("b");
  Calls calls;
  // Never given a reference, so it is never released and can live on the stack.
  TestY model(calls);
  model.addParam(&a);
  EXPECT_EQ(model.getParameter(0), &a);
  for (int bad : {1, -1}) {
    SCOPED_TRACE(bad);
    try {
      // An index below zero or at the count throws, and the message gives the index asked for and
      // the model's count.
      model.getParameter(bad);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(e.getMessage(), "parameter " + std::to_string(bad) + " requested from a model that has 1");
    }
  }
  struct Row { const char* name; int given; const char* error; };
  const Row rows[] = {
      {"too few", 1, "CountedY takes 2 to 3 parameters, got 1"},
      {"lowest", 2, nullptr},
      {"highest", 3, nullptr},
      {"too many", 4, "CountedY takes 2 to 3 parameters, got 4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Calls c;
    CountedY counted(c);
    // a and b take turns; a parameter added twice still counts twice.
    for (int k = 0; k < r.given; ++k) counted.addParam(k % 2 ? &b : &a);
    try {
      counted.init();
      // Reached only when init did not throw, so this is the check for the rows that expect no
      // error.
      EXPECT_EQ(r.error, nullptr);
    } catch (const CException& e) {
      // An unexpected exception stops the row here and shows its message.
      ASSERT_NE(r.error, nullptr) << e.getMessage();
      EXPECT_EQ(e.getMessage(), r.error);
    }
  }
}
