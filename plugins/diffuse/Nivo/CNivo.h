// "Nivo": the small-angle scattering of spheres with a size distribution, or of randomly
// oriented cubes or cylinders of one size, as a value-per-point component.
#pragma once

#include "IFunction.h"

#include <string>
#include <vector>

class CBrowser;

namespace varn {

struct NivoForm;
struct IntegrationSettings;

// Parameters in script order: scale, mean, variance, Delta D, Dmax, then the arguments of the
// form (NivoForms.h). Sizes are in nm, q and s in 1/nm.
class CNivo final : public IFunctionY {
 public:
  static constexpr int kVersion = 2;

  ~CNivo() override;

  void onInit() override;
  int getDataKind() override;
  ParserFunc getFunc() override;
  void getCacheParams(double*& key) override;
  void compute(CVectorCOW& y, CBrowser* b) override;

  // What makes the current parameter values unusable for the shape, or an empty text: the
  // argument callback reports it as a script error, compute throws it (refined values move).
  std::string problem();

  int cShape = 0;                  // DomainShape, set by the callback
  int dShape = 0;                  // DistributionShape, set by the callback
  const NivoForm* form = nullptr;  // the form the script used, set by the callback

 private:
  double value(int i);
  bool sumsOverSizes() const;
  bool integratesOrientations() const;
  int maxQParameter() const;
  // The script's settings for averaging points within maxEvaluations integrand calls.
  IntegrationSettings integration(int points, double maxEvaluations);
  void computeSpheres(const std::vector<double>& s, std::vector<double>& y);
  void computeCubes(const std::vector<double>& q, std::vector<double>& y);
  void computeCylinders(const std::vector<double>& q, std::vector<double>& y);
};

// The argument callback of "Nivo".
int nivoArguments(IParser* parser);

}  // namespace varn
