// Function watch names: classification, lists, coefficients from a step, and the curves.
#include "WatchNames.h"

#include <algorithm>

namespace {

// The eta plot's prefix has no entry in watchKinds, so classifyWatchName never returns a kind for
// it; it is only ever written by watchPlotNames as the second plot of a Caglioti watch.
constexpr char kCagliotiEtaPrefix[] = "CagliotiEta";

}  // namespace

const std::vector<WatchKindInfo>& watchKinds() {
  // The order is the classification order: classifyWatchName takes the first prefix that matches,
  // and "PolynomialTan(a)" also begins with "Polynomial". Caglioti takes exactly six names, which
  // watchCurves reads as U, V, W for the FWHM curve and then a, b, c for the eta curve.
  static const std::vector<WatchKindInfo> kinds = {
      {WatchKind::caglioti, "CagliotiFWHM", 6, 6, "Invalid Caglioti function watch: "},
      {WatchKind::polynomialTan, "PolynomialTan", 1, -1, "Invalid polynomial tan function watch: "},
      {WatchKind::polynomial, "Polynomial", 1, -1, "Invalid polynomial function watch: "},
      {WatchKind::lognormal, "Lognormal", 2, 2, "Invalid lognormal function watch: "},
      {WatchKind::gamma, "Gamma", 2, 2, "Invalid gamma function watch: "},
      {WatchKind::delta, "Delta", 1, 1, "Invalid delta function watch: "},
  };
  return kinds;
}

const WatchKindInfo& watchKindInfo(WatchKind kind) {
  const auto& kinds = watchKinds();
  // The search is not checked against end(): each of the six enumerators has an entry in the table
  // above.
  return *std::find_if(kinds.begin(), kinds.end(), [kind](const WatchKindInfo& k) { return k.kind == kind; });
}

std::optional<WatchKind> classifyWatchName(const QString& plotName) {
  for (const WatchKindInfo& k : watchKinds())
    if (plotName.startsWith(QLatin1String(k.prefix))) return k.kind;
  return std::nullopt;
}

QString watchList(const QString& plotName, WatchKind kind) {
  // For "Delta(size)" the prefix has 5 characters, so head is 6, and mid(6, 11 - 6 - 1) gives
  // "size". A name no longer than the prefix and "(" gives an empty list.
  const qsizetype head = qsizetype(qstrlen(watchKindInfo(kind).prefix)) + 1;  // prefix and "("
  if (plotName.size() <= head) return QString();
  return plotName.mid(head, plotName.size() - head - 1);
}

QStringList watchPlotNames(WatchKind kind, const QString& list) {
  QStringList names{QLatin1String(watchKindInfo(kind).prefix) + '(' + list + ')'};
  if (kind == WatchKind::caglioti) names.append(QLatin1String(kCagliotiEtaPrefix) + '(' + list + ')');
  return names;
}

// An empty list splits into one empty name, not into none.
QStringList watchNames(const QString& list) { return list.split(QLatin1Char(',')); }

bool watchNameCountFits(WatchKind kind, int count) {
  const WatchKindInfo& k = watchKindInfo(kind);
  // For Polynomial (1, -1) any count from 1 up fits; for Lognormal (2, 2) only 2 does.
  return count >= k.minNames && (k.maxNames < 0 || count <= k.maxNames);
}

std::optional<std::vector<double>> watchCoefficients(const QStringList& names, const Torv::ParametersVector& params) {
  // A step supplies a watch when as many of its parameters are named in the list as the list
  // has names; each name must then also be found, or its coefficient would have no value.
  const auto named = std::count_if(params.begin(), params.end(),
                                   [&](const Parameter& p) { return names.contains(p.name, Qt::CaseSensitive); });
  // This counts parameters, not names, so a step holding one listed name twice counts it twice;
  // that is why the loop below still looks up each name.
  if (named < names.size()) return std::nullopt;
  std::vector<double> c;
  c.reserve(std::size_t(names.size()));
  for (const QString& name : names) {
    // When a step holds a name more than once, the first parameter with it gives the value.
    const auto p = std::find_if(params.begin(), params.end(), [&](const Parameter& q) { return q.name == name; });
    if (p == params.end()) return std::nullopt;
    c.push_back(p->value);
  }
  return c;
}

std::optional<std::vector<WatchPoints>> watchCurves(WatchKind kind, const std::vector<double>& c) {
  // The count check also guards the fixed indexes below: a Caglioti watch is only read as
  // c[0]..c[5] once six values are known to be there.
  if (!watchNameCountFits(kind, int(c.size()))) return std::nullopt;
  switch (kind) {
  case WatchKind::caglioti:
    return std::vector<WatchPoints>{cagliotiFwhmPoints(c[0], c[1], c[2]), cagliotiEtaPoints(c[3], c[4], c[5])};
  case WatchKind::polynomialTan:
    return std::vector<WatchPoints>{polynomialTanPoints(c)};
  case WatchKind::polynomial:
    return std::vector<WatchPoints>{polynomialPoints(c)};
  case WatchKind::lognormal:
    return std::vector<WatchPoints>{lognormalPoints(c[0], c[1])};
  case WatchKind::gamma:
    if (std::optional<WatchPoints> points = gammaPoints(c[0], c[1])) return std::vector<WatchPoints>{*points};
    return std::nullopt;
  case WatchKind::delta:
    return std::vector<WatchPoints>{deltaPoints(c[0])};
  }
  // Reached only for a value outside the six enumerators.
  return std::nullopt;
}
