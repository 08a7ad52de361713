// A size library in a whole-pattern fit through the real kernel: Varn2 loads the importer,
// Morlan and the library; the data are a silicon pattern broadened by spheres of
// kSphereDiameterNm, computed in-process with the whole-pattern model and the sphere stand-in.
#pragma once

#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "KernelPluginFolder.h"
#include "MorlanModelBuilder.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace varn::test {

constexpr double kSphereDiameterNm = 30.0;
constexpr double kSiliconANm = 0.5431;
constexpr double kCuKAlpha1Nm = 0.15405929;
constexpr int kSiliconReflections[5][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1}};
constexpr double kSiliconIntensities[5] = {1000, 600, 350, 100, 150};

class SizeKernelFit {
 public:
  explicit SizeKernelFit(const char* sizeModule) : scratch("varn_size_fit") {
    namespace fs = std::filesystem;
    const std::initializer_list<std::string> modules = {"TextImport.so", "Morlan.so", std::string(sizeModule) + ".so"};
    for (const std::string& module : modules) {
      if (!fs::exists(fs::path(VARN_PLUGIN_DIR) / module)) missing = module;
    }
    options = linkPluginFolder(scratch.path(), modules);
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) missing = "Varn2";
    std::ofstream(data() / "si.xye") << simulatedPattern();
  }

  // The part of the build this needs that is absent, or empty.
  const std::string& missingPart() const { return missing; }
  std::filesystem::path data() const { return scratch.path() / "data"; }

  // The script that builds the silicon model and attaches sizeCall with convolveFourier.
  static std::string script(const std::string& parameters, const std::string& sizeCall) {
    std::ostringstream s;
    s << parameters << "m = Morlan()\n"
      << "loadData(\"si.xye\", m)\n"
      << "addWavelength(" << kCuKAlpha1Nm << ", 1)\n"
      << "addPhase(" << kSiliconANm << ", " << kSiliconANm << ", " << kSiliconANm << ", 90, 90, 90, \"fm-3m\")\n";
    for (int i = 0; i < 5; ++i) {
      s << "addPeak(" << kSiliconReflections[i][0] << ", " << kSiliconReflections[i][1] << ", "
        << kSiliconReflections[i][2] << ", " << kSiliconIntensities[i] << ")\n";
    }
    s << "convolveFourier(" << sizeCall << ")\n";
    return s.str();
  }

  // Starts the kernel, runs script, refines for iterations and ends the job: the refined
  // parameters by name. The kernel's console is kept for consoleText().
  std::map<std::string, ClientParameter> refine(const std::string& scriptText, int iterations) {
    kernel = std::make_unique<CKernelProcess>(options);
    std::map<std::string, ClientParameter> refined;
    if (!kernel->start()) {
      ADD_FAILURE() << kernel->console();
      return refined;
    }
    job = std::make_unique<CJobClient>(loginFor(*kernel, "size"));
    if (!job->open()) {
      ADD_FAILURE() << job->reply();
      return refined;
    }
    if (!job->sendScript(scriptText, data())) {
      ADD_FAILURE() << job->errorLine() << kernel->console();
      return refined;
    }
    EXPECT_TRUE(job->command(iterations)) << kernel->console();
    EXPECT_TRUE(job->command(-2));
    for (const ClientParameter& p : job->parameters()) refined[p.name] = p;
    EXPECT_TRUE(job->command(-1));
    EXPECT_TRUE(job->ended());
    return refined;
  }

  // Waits until the kernel's console shows text (a model's destructor trace, for instance); as
  // long as the client waits for a reply, for a loaded machine.
  bool consoleShows(const std::string& text) const {
    return kernel && kernel->waitConsole(text, CClientConnection::kDefaultTimeoutMs);
  }
  std::string consoleText() const { return kernel ? kernel->console() : std::string(); }

  // The texts of the job's error reports so far (a rejected trial's, for instance).
  std::vector<std::string> errorReports() const {
    std::vector<std::string> texts;
    if (!job) return texts;
    for (const JobEvent& e : job->events()) {
      if (const std::optional<std::string> text = e.value("<ERR>")) texts.push_back(*text);
    }
    return texts;
  }

  // The ended job's output files, fetched into folder: their names, none when that failed.
  std::optional<std::vector<std::string>> fetchOutputFiles(const std::filesystem::path& folder) {
    if (!job) return std::nullopt;
    return job->fetchOutputFiles(folder);
  }

 private:
  // The pattern of spheres of kSphereDiameterNm at 2theta 25 to 80 degrees, as x y sigma lines.
  static std::string simulatedPattern() {
    testing::MorlanModelBuilder b;
    b.radiation(kWavelengthNm, kCuKAlpha1Nm, 1.0);
    CPhase& si = b.phase(kSiliconANm, "fm-3m");
    for (int i = 0; i < 5; ++i) {
      b.peak(si, kSiliconReflections[i][0], kSiliconReflections[i][1], kSiliconReflections[i][2], kSiliconIntensities[i]);
    }
    b.attach(si.convolveFourierList, "TestSpheres", {kSphereDiameterNm});
    std::vector<double> x;
    for (int i = 0; i <= 2750; ++i) x.push_back(25.0 + 0.02 * i);
    const std::vector<double> y = b.evaluate(x, 0);
    std::string text;
    char line[128];
    for (std::size_t i = 0; i < x.size(); ++i) {
      std::snprintf(line, sizeof line, "%.2f %.8f %.8f\n", x[i], y[i], std::sqrt(std::max(y[i], 1.0)));
      text += line;
    }
    return text;
  }

  ScratchFolder scratch;
  std::string missing;
  KernelOptions options;  // the kernel on the plug-in folder of this fit
  std::unique_ptr<CKernelProcess> kernel;
  std::unique_ptr<CJobClient> job;
};

}  // namespace varn::test
