// A named set of curves with the axis records it was last shown with.
#pragma once

#include "AxisState.h"

#include <QObject>
#include <QString>
#include <vector>

class PlotCurve;

class PlotScene : public QObject {
  Q_OBJECT
public:
  PlotScene(const QString& name, QObject* album);

  // A new curve with the default style, owned by the scene and drawn after the others.
  PlotCurve* addCurve();

  const QString name;
  std::vector<PlotCurve*> curves;  // drawing order; each is a child of the scene
  AxisState xAxis;
  AxisState yAxis;

signals:
  void changed();
};
