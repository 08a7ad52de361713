// The point-by-point size models in a test: a distribution file in a scratch folder, the
// model's argument callback run on an argument stack, its weights made by a parameter manager,
// and its coefficients evaluated on a grid of Fourier lengths.
#pragma once

#include "ArgumentStackParser.h"
#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "IParameterManager.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace varn::test {

class OwningManager : public IParameterManager {
 public:
  CParameter* newParameter(const char* name) override {
    return parameters.emplace_back(std::make_unique<CParameter>(name)).get();
  }
};

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Model is the class under test; its callback sees file names relative to the scratch folder.
template <class Model>
class PointModelHarness {
 public:
  PointModelHarness() : scratch_("varn_points") { parser.outFolder = (scratch_.path() / "out").string(); }
  ~PointModelHarness() { drop(); }

  std::filesystem::path path(const std::string& name) const { return scratch_.path() / name; }
  void file(const std::string& name, const std::string& text) { writeText(path(name), text); }

  // Runs the callback; on success the model is initialised (its weights made) and kept.
  CallResult call(std::vector<Value> args) {
    drop();
    auto* fresh = new Model;
    fresh->setParameterMgr(&manager);
    CallResult result = parser.runModel("call", fresh, std::move(args));
    const bool accepted = !result.failed && result.returned == 0;
    if (accepted) fresh->init();  // only while nobody holds it
    fresh->addRef();
    if (!accepted) {
      fresh->release();
      return result;
    }
    model = fresh;
    return result;
  }

  // C over the lengths L (S must be zero everywhere).
  std::vector<double> coefficients(std::vector<double> L) {
    const int n = static_cast<int>(L.size());
    if (model->getNrPointsCalls() == 0) model->setNrPoints(n);
    CBrowser browser(1, n, L.data(), 7);
    CVectorCOW c(n), s(n);
    model->eval(c, s, &browser);
    std::vector<double> out;
    const CVectorCOW& cc = c;
    const CVectorCOW& sc = s;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(sc[i], 0.0);
      out.push_back(cc[i]);
    }
    return out;
  }

  std::vector<double> weights() const {
    std::vector<double> w;
    for (int k = 0; k < model->getNrParams(); ++k) w.push_back(model->getParameter(k)->getValue());
    return w;
  }

  // Destroys the model as the end of a job does (it writes its files then).
  void drop() {
    if (model != nullptr) model->release();
    model = nullptr;
  }

  ArgumentStackParser parser;
  OwningManager manager;
  Model* model = nullptr;

 private:
  ScratchFolder scratch_;
};

}  // namespace varn::test
