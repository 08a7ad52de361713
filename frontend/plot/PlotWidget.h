// Draws one plot scene into a kept pixmap and turns mouse gestures into range requests.
#pragma once

#include "AxisState.h"
#include "Plot.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class PlotCurve;
class PlotScene;
class QMenu;

class PlotWidget : public QWidget {
  Q_OBJECT
public:
  explicit PlotWidget(QWidget* parent = nullptr);

  // Redraws the pixmap (unless drawing is suspended) and schedules a paint event.
  void render();
  using QWidget::render;  // rendering into another device, as grab() does
  // Shows these curves (not owned) and auto-scales every unlocked axis.
  void setCurves(const std::vector<PlotCurve*>& list);
  // Shows a scene (not owned): its locked axes come back as they were, the others auto-scale.
  void setScene(PlotScene* scene);
  // Forgets the curves and the scene; unlocked axes go back to the linear empty plot.
  void clear();
  // Derives the named axes (a set of Plot::AxisIdentifier bits) from the curves, then renders.
  void autoScale(int axes, bool logarithmic);

  const AxisState& axis(Plot::AxisIdentifier which) const;
  // Writes an axis record into the widget and into the shown scene; does not render.
  void setAxis(Plot::AxisIdentifier which, const AxisState& state);

  const std::vector<PlotCurve*>& curves() const { return shownCurves; }
  PlotScene* scene() const { return shownScene; }
  const QPixmap& pixmap() const { return plotPixmap; }
  // While false the widget keeps showing its last pixmap.
  void setRendering(bool on) { rendering = on; }
  bool isRendering() const { return rendering; }
  // The menu a right-button release opens; not owned, may be null.
  void setContextMenu(QMenu* menu) { contextMenu = menu; }

  // The text of the labels and the axis captions.
  static QFont plotFont();
  // A tick as drawn: its label, its pixel along the axis, the box the label is centred in.
  struct TickLabel {
    QString text;
    int tickPx;
    QRect box;
  };
  std::vector<TickLabel> tickLabels(Plot::AxisIdentifier which) const;

  // The plot area and the data coordinates under a widget position.
  QRect plotArea() const;
  QPointF dataAt(const QPoint& pos) const;

public slots:
  void repaint();  // the same as render(): the curves are drawn again
  void setSelectable(bool on) { selectable = on; }
  void updateCurves();
  void updateScene();

signals:
  // A rubber band was released: press point, then release point, in data coordinates.
  void selectionActivate(double x1, double y1, double x2, double y2);
  // Double click in the plot area.
  void selectionRelease();
  // Double click in an axis band.
  void selectAxis(Plot::AxisIdentifier axis);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void autoScaleAxis(Plot::AxisIdentifier which, bool logarithmic);
  void autoScaleUnlocked();
  void detachCurves();
  void detachScene();
  void drawTicks(class QPainter& painter, Plot::AxisIdentifier which) const;
  void drawCurves(class QPainter& painter) const;

  std::vector<PlotCurve*> shownCurves;
  QPointer<PlotScene> shownScene;
  AxisState xAxis;
  AxisState yAxis;
  QPixmap plotPixmap;
  QRect selection;
  bool selecting = false;
  bool selectable = false;
  bool rendering = true;
  QMenu* contextMenu = nullptr;
};
