// Watches: plots that follow a parameter, or the curve of a function of parameters, through the
// steps of the history. A watch is its plot; the plot's name says what it follows.
#include <QMessageBox>

#include "History.h"
#include "MainWnd.h"
#include "WatchDialog.h"
#include "WatchNames.h"
#include "plot/PlotAlbum.h"
#include "plot/PlotCurve.h"
#include "plot/PlotScene.h"

namespace {

const QColor kParameterWatchColour(255, 0, 0);
constexpr int kCircleSymbol = 1;

void addPoints(PlotCurve* curve, const WatchPoints& points) {
  for (const QPointF& p : points) curve->addPoint(p.x(), p.y());
}

// One new curve in each scene of a watch, then the ramp over all of them.
void addWatchCurves(const std::vector<PlotScene*>& scenes, const std::vector<WatchPoints>& curves) {
  for (std::size_t i = 0; i < scenes.size() && i < curves.size(); ++i) addPoints(scenes[i]->addCurve(), curves[i]);
}

// Curve k of every scene takes the colour of curve k of the first scene.
void colourRamp(const std::vector<PlotScene*>& scenes) {
  const int n = int(scenes.front()->curves.size());
  for (PlotScene* scene : scenes) {
    for (int k = 0; k < n && k < int(scene->curves.size()); ++k) {
      scene->curves[std::size_t(k)]->colour = rampColour(k, n);
      emit scene->curves[std::size_t(k)]->changed();
    }
  }
}

// The watch's scenes in the album, or none when one of them is missing.
std::vector<PlotScene*> findScenes(const PlotAlbum& album, const QStringList& names) {
  std::vector<PlotScene*> scenes;
  for (const QString& name : names) {
    PlotScene* scene = album.findScene(name);
    if (!scene) return {};
    scenes.push_back(scene);
  }
  return scenes;
}

// Adds the step's curves when it supplies every coefficient; true when it did.
bool extendWatch(const std::vector<PlotScene*>& scenes, WatchKind kind, const QStringList& names,
                 const Torv::ParametersVector& params) {
  const std::optional<std::vector<double>> c = watchCoefficients(names, params);
  if (!c) return false;
  const std::optional<std::vector<WatchPoints>> curves = watchCurves(kind, *c);
  if (!curves) return false;
  addWatchCurves(scenes, *curves);
  return true;
}

}  // namespace

void MainWnd::onWatchParameter() {
  const QString name = askWatchedParameter(this);
  if (name.isEmpty() || parametersAlbum->findScene(name)) return;
  parametersAlbum->setActive(0);
  PlotCurve* curve = parametersAlbum->addScene(name)->addCurve();
  curve->symbol = kCircleSymbol;
  curve->symbolFilled = 1;
  curve->colour = kParameterWatchColour;
  emit curve->changed();
  for (int i = 0; i < history.size(); ++i)
    for (const IterationStep& step : history[i])
      for (const Parameter& p : step.params)
        if (p.name == name) curve->addPoint(i, p.value);
  parametersAlbum->setActive(1);
}

void MainWnd::onWatchCaglioti() { watchFunction(WatchKind::caglioti); }
void MainWnd::onWatchPolynomial() { watchFunction(WatchKind::polynomial); }
void MainWnd::onWatchPolynomialTan() { watchFunction(WatchKind::polynomialTan); }
void MainWnd::onWatchLognormal() { watchFunction(WatchKind::lognormal); }
void MainWnd::onWatchGamma() { watchFunction(WatchKind::gamma); }
void MainWnd::onWatchDelta() { watchFunction(WatchKind::delta); }

void MainWnd::watchFunction(WatchKind kind) {
  const QString list = askWatchList(this, kind);
  if (list.isEmpty()) return;
  const QStringList plotNames = watchPlotNames(kind, list);
  for (const QString& name : plotNames)
    if (functionsAlbum->findScene(name)) return;

  functionsAlbum->setActive(0);
  std::vector<PlotScene*> scenes;
  for (const QString& name : plotNames) scenes.push_back(functionsAlbum->addScene(name));
  const QStringList names = watchNames(list);
  for (const QVector<IterationStep>& iteration : history)
    for (const IterationStep& step : iteration) extendWatch(scenes, kind, names, step.params);
  colourRamp(scenes);
  functionsAlbum->setActive(1);
}

void MainWnd::updateWatches() {
  if (history.isEmpty() || history.last().isEmpty()) return;
  // A copy: a message box below runs an event loop, and the history may grow meanwhile.
  const Torv::ParametersVector last = history.last().last().params;

  parametersAlbum->setActive(0);
  const int x = iterationBase + totalIterations;
  for (const Parameter& p : last) {
    PlotScene* scene = parametersAlbum->findScene(p.name);
    if (scene && !scene->curves.empty()) scene->curves.back()->addPoint(x, p.value);
  }
  parametersAlbum->setActive(1);

  functionsAlbum->setActive(0);
  for (const QString& plotName : functionsAlbum->sceneNames()) {
    const std::optional<WatchKind> kind = classifyWatchName(plotName);
    if (!kind) continue;
    const QString list = watchList(plotName, *kind);
    const std::vector<PlotScene*> scenes = findScenes(*functionsAlbum, watchPlotNames(*kind, list));
    if (scenes.empty()) continue;
    const QStringList names = watchNames(list);
    if (!watchNameCountFits(*kind, int(names.size()))) {
      QMessageBox::critical(this, QStringLiteral("Error"), QLatin1String(watchKindInfo(*kind).invalidText) + list);
      continue;
    }
    if (extendWatch(scenes, *kind, names, last)) colourRamp(scenes);
  }
  functionsAlbum->setActive(1);
}
