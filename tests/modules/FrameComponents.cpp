// A component module built with the plug-in frame, for tests: one y component that reads its
// owner through the owner view, one Fourier-coefficient component and one coefficient model
// without an owner link.
#include "CBrowser.h"
#include "CParameter.h"
#include "ComponentFrame.h"
#include "OwnerView.h"

namespace {

// y_i = the owner's wavelength; with a current phase, plus 1000 times its first cell length
// and 1e6 times its space group. Without an owner: all zero (nothing to read).
class COwnerProbe final : public IFunctionY {
 public:
  ~COwnerProbe() override { varn::printTrace("COwnerProbe", 3); }
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  ParserFunc getFunc() override { return &arguments; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    double value = 0.0;
    if (const varn::IOwnerView* view = varn::ownerViewOf(owner)) {
      value = varn::getCurrentWavelength(owner);
      if (const varn::CPhase* phase = view->getCurrentPhase()) {
        value += 1000.0 * phase->a->getValue() + 1e6 * phase->spaceGroup;
      }
    }
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = value;
  }

 private:
  // COwnerProbe(scale, offset): two parameters, taken from the back.
  static int arguments(IParser* parser) {
    if (parser->getNrArgs() != 2) return varn::reportError(parser, "COwnerProbe: expected 2 parameters");
    if (varn::checkParameter(0, parser, "COwnerProbe: arg1 parameter expected")) return 1;
    if (varn::checkParameter(1, parser, "COwnerProbe: arg2 parameter expected")) return 1;
    varn::takeParametersFromBack(parser, parser->getNewFunction(), 2);
    return 0;
  }
};

class CFourierProbe final : public varn::IFTestCS {
 public:
  ~CFourierProbe() override { varn::printTrace("CFourierProbe", 1); }
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW&, CVectorCOW&, CBrowser*) override {}
};

class CPlainCoefficients final : public IFunctionCS {
 public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW&, CVectorCOW&, CBrowser*) override {}
};

VARN_FUNCTION_DESC(COwnerProbeDesc, COwnerProbe, "OwnerProbe");
VARN_FUNCTION_DESC(CFourierProbeDesc, CFourierProbe, "FourierProbe");
VARN_FUNCTION_DESC(CPlainCoefficientsDesc, CPlainCoefficients, "PlainCoefficients");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<COwnerProbeDesc>, &varn::makeDesc<CFourierProbeDesc>,
                    &varn::makeDesc<CPlainCoefficientsDesc>)
