// A named set of curves with the axis records it was last shown with.
#include "PlotScene.h"

#include "PlotCurve.h"

PlotScene::PlotScene(const QString& name, QObject* album) : QObject(album), name(name) {}

PlotCurve* PlotScene::addCurve() {
  auto* curve = new PlotCurve(this);
  curves.push_back(curve);
  emit changed();
  return curve;
}
