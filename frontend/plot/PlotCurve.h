// One named series of points and the style it is drawn with.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <vector>

// Any of the four may be NaN when no point qualifies.
struct CurveBounds {
  double minX;
  double maxX;
  double minY;
  double maxY;
};

class PlotCurve : public QObject {
  Q_OBJECT
public:
  explicit PlotCurve(QObject* parent = nullptr);

  // Appends one point and emits changed().
  void addPoint(double x, double y);
  // Replaces the points by count pairs (x[i], y[i]) and emits changed() once.
  void setData(const double* x, const double* y, int count);
  // Extremes of the points; with positiveOnly only values above 0 count.
  CurveBounds bounds(bool positiveOnly) const;

  // Style fields are written by the curve's users, who emit changed() after a write.
  QString name;
  std::vector<QPointF> points;   // insertion order; duplicates, unsorted x and NaN allowed
  int symbol = 0;                // 0 none, 1 circle, other values none
  int symbolFilled = 0;          // non-zero fills symbols with the colour
  int lineStyle = 1;             // 0 none, 2 dashed, other non-zero solid
  QColor colour = Qt::black;
  float width = 1.5f;            // line width in pixels
  float symbolSize = 6.0f;       // symbol diameter in pixels

signals:
  void changed();
};
