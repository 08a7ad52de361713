// Time of one small-angle evaluation on 500 points (q 0.005..0.3 1/Angstrom): lognormal
// spheres over 200 size steps, and randomly oriented cubes and cylinders at the default
// precision, the cube being the costly case (a nested integral per point).
#include "BenchTiming.h"
#include "CBrowser.h"
#include "CException.h"
#include "CNivo.h"
#include "ModelRef.h"
#include "../tests/plugins/support/ArgumentStackParser.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace varn;
using bench::medianMs;

constexpr int kPoints = 500;
constexpr int kSpaceQAngstrom = 1;

// A model made through the callback as the kernel makes it.
CNivo* make(test::ArgumentStackParser& parser, std::vector<test::Value> args) {
  auto* nivo = new CNivo;
  parser.newFunction = nivo;
  const test::CallResult r = parser.run("Nivo", nivo->getFunc(), std::move(args));
  if (r.failed) THROW_CEXCEPTION("%s", r.message.c_str());
  nivo->init();
  return nivo;
}

double timeOne(const char* name, std::vector<test::Value> args, int repeats) {
  test::ArgumentStackParser parser;
  ModelRef nivo(make(parser, std::move(args)));
  std::vector<double> q(kPoints);
  for (int i = 0; i < kPoints; ++i) q[i] = 0.005 + (0.3 - 0.005) * i / (kPoints - 1);
  CBrowser browser(1, kPoints, q.data(), kSpaceQAngstrom);
  auto* model = static_cast<CNivo*>(nivo.get());
  model->setNrPoints(kPoints);
  CVectorCOW y(kPoints);
  const double ms = medianMs(repeats, [&] { model->eval(y, &browser); });
  std::printf("%-44s %8.2f ms\n", name, ms);
  return ms;
}

}  // namespace

int main() {
  const std::string delta = "delta";
  std::printf("one evaluation on %d points, median:\n", kPoints);
  timeOne("spheres, lognormal, 200 size steps", {1.0, std::string("sphere"), std::string("lognormal"), 2.0, 0.3, 0.1, 20.0},
          50);
  // Edge 10 nm: q a from 0.5 to 30. nrsteps 50, MaxS beyond the grid, precision 0 (1e-4).
  const double cubeMs =
      timeOne("cubes, edge 10 nm, default precision", {1.0, std::string("cube"), delta, 10.0, 0.0, 0.0, 0.0, 50.0, 1e9, 0.0}, 5);
  timeOne("cylinders, 20 x 6 nm, default precision",
          {1.0, std::string("cylinder"), delta, 20.0, 6.0, 0.0, 0.0, 1.0, 50.0, 1e9, 0.0}, 20);
  std::printf("cube goal: under 50 ms -> %s\n", cubeMs < 50.0 ? "met" : "missed");
  return 0;
}
