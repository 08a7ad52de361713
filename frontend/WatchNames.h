// How a function watch is written down: its plot's name holds the kind and the parameter names
// it takes its coefficients from, so a watch needs no state beyond its plot.
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "TorvTypes.h"
#include "WatchFunctions.h"

// In the order plot names are classified: "PolynomialTan" must be tried before "Polynomial".
enum class WatchKind { caglioti, polynomialTan, polynomial, lognormal, gamma, delta };

struct WatchKindInfo {
  WatchKind kind;
  const char* prefix;       // the plot name's beginning; Caglioti's FWHM plot carries the watch
  int minNames;
  int maxNames;             // -1: no upper bound
  const char* invalidText;  // the box text before the list of a plot with a wrong name count
};

// Every kind, in classification order.
const std::vector<WatchKindInfo>& watchKinds();
const WatchKindInfo& watchKindInfo(WatchKind kind);

// The kind whose prefix begins the name, tried in classification order; none for other plots
// (parameter watches, and Caglioti's eta plot, which goes with its FWHM plot).
std::optional<WatchKind> classifyWatchName(const QString& plotName);
// The names list of a classified plot: the name without prefix, "(" and its last character.
QString watchList(const QString& plotName, WatchKind kind);
// The plot names of a watch on that list: two for Caglioti (FWHM, then eta), else one.
QStringList watchPlotNames(WatchKind kind, const QString& list);
// The list split at commas, untrimmed: a blank next to a comma is part of a name.
QStringList watchNames(const QString& list);
bool watchNameCountFits(WatchKind kind, int count);

// The coefficients a step supplies for the names: the value of each name's parameter, in list
// order; none when a name has no parameter in the step.
std::optional<std::vector<double>> watchCoefficients(const QStringList& names, const Torv::ParametersVector& params);
// The curves of a watch for its coefficients, one per plot of watchPlotNames; none when the
// function has no value for them (a gamma shape at a pole of Gamma).
std::optional<std::vector<WatchPoints>> watchCurves(WatchKind kind, const std::vector<double>& c);
