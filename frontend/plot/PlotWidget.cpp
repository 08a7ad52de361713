// Draws one plot scene into a kept pixmap and turns mouse gestures into range requests.
#include "PlotWidget.h"

#include "AutoScale.h"
#include "AxisTransform.h"
#include "PlotCurve.h"
#include "PlotScene.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Plot area margins in pixels.
constexpr int kLeft = 60;
// The mappings span width() - 70 and height() - 40 pixels, the size less both margins; h1 - 29
// below equals height() - kBottom, the row where a y offset of 0 is drawn.
constexpr int kTop = 10;
constexpr int kRight = 10;
constexpr int kBottom = 30;

const QColor kBackground(197, 179, 153);
const QColor kHalo(235, 226, 210);
const QColor kBandPen(29, 135, 205);
const QColor kBandBrush(194, 193, 232);

// The fixed tick label boxes: x labels centred under their tick, y labels left of the axis.
constexpr int kXLabelWidth = 200;
constexpr int kXLabelHeight = 10;
constexpr int kYLabelWidth = 50;
constexpr int kYLabelHeight = 60;

// Offsets beyond this are pulled back along their segment before they become ints, so a huge
// value can neither overflow a pixel coordinate nor be drawn at a wrapped place.
constexpr double kMaxOffsetPx = 1 << 20;

bool boundedOffset(const QPointF& t) {
  return std::fabs(t.x()) <= kMaxOffsetPx && std::fabs(t.y()) <= kMaxOffsetPx;
}

// The point where the segment from `near` (bounded) towards `far` leaves the bounded box.
QPointF pullIn(const QPointF& near, const QPointF& far) {
  // s is the share of the way from near to far that fits; the least over both coordinates keeps
  // both inside. Example: near.x 100 and far.x 2000000 give s about 0.524, putting x at 1048576.
  double s = 1.0;
  auto limit = [&s](double from, double to) {
    if (std::fabs(to) > kMaxOffsetPx) {
      s = std::min(s, (std::copysign(kMaxOffsetPx, to) - from) / (to - from));
    }
  };
  limit(near.x(), far.x());
  limit(near.y(), far.y());
  return near + s * (far - near);
}

// Both ends count; NaN fails both tests, so NaN points are never drawn.
bool within(double v, const AxisState& axis) { return v >= axis.min && v <= axis.max; }

}  // namespace

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent) {
  setMinimumSize(260, 210);
  setMouseTracking(true);  // the coordinate tool tip follows the mouse without a button
  // There are no curves yet, so these give the linear empty-plot axes.
  autoScaleAxis(Plot::XAxis, false);
  autoScaleAxis(Plot::YAxis, false);
}

QFont PlotWidget::plotFont() { return QFont(QStringLiteral("Sans"), 9); }

QRect PlotWidget::plotArea() const {
  // QRect's two corners are inclusive: a 260 by 210 widget gives x 60 to 249 and y 10 to 179, 190
  // by 170 pixels, the spans the axis mappings use.
  return QRect(QPoint(kLeft, kTop), QPoint(width() - 1 - kRight, height() - 1 - kBottom));
}

const AxisState& PlotWidget::axis(Plot::AxisIdentifier which) const {
  return which == Plot::XAxis ? xAxis : yAxis;
}

void PlotWidget::setAxis(Plot::AxisIdentifier which, const AxisState& state) {
  (which == Plot::XAxis ? xAxis : yAxis) = state;
  // Keeping the scene's copy in step lets setScene restore a locked axis when the scene is shown
  // again.
  if (shownScene) {
    (which == Plot::XAxis ? shownScene->xAxis : shownScene->yAxis) = state;
  }
}

void PlotWidget::autoScaleAxis(Plot::AxisIdentifier which, bool logarithmic) {
  AxisState state = autoScaledAxis(shownCurves, which, logarithmic);
  // Only the caption survives from the old record; every other field comes from autoScaledAxis.
  state.label = axis(which).label;
  setAxis(which, state);
}

void PlotWidget::autoScaleUnlocked() {
  for (Plot::AxisIdentifier which : {Plot::XAxis, Plot::YAxis}) {
    const AxisState& state = axis(which);
    if (!state.locked) {
      // An unlocked axis keeps its kind: scale 1 is rescaled as logarithmic, any other value as
      // linear.
      autoScaleAxis(which, state.scale == 1);
    }
  }
}

void PlotWidget::autoScale(int axes, bool logarithmic) {
  for (Plot::AxisIdentifier which : {Plot::XAxis, Plot::YAxis}) {
    // axes is tested bit by bit, so both identifiers or'ed together rescale both.
    if (axes & which) {
      autoScaleAxis(which, logarithmic);
    }
  }
  render();
}

void PlotWidget::detachCurves() {
  for (PlotCurve* curve : shownCurves) {
    // This also drops the destroyed handler set up in setCurves, since its context object is this
    // widget.
    disconnect(curve, nullptr, this, nullptr);
  }
  shownCurves.clear();
}

void PlotWidget::detachScene() {
  if (shownScene) {
    disconnect(shownScene, nullptr, this, nullptr);
  }
  shownScene = nullptr;
}

void PlotWidget::setCurves(const std::vector<PlotCurve*>& list) {
  detachCurves();
  shownCurves = list;
  for (PlotCurve* curve : shownCurves) {
    connect(curve, &PlotCurve::changed, this, &PlotWidget::updateCurves);
    // A curve deleted behind the widget's back must not stay in the list.
    connect(curve, &QObject::destroyed, this, [this, curve] {
      std::erase(shownCurves, curve);
      updateCurves();
    });
  }
  autoScaleUnlocked();
  render();
}

void PlotWidget::setScene(PlotScene* scene) {
  if (!scene) {
    return;
  }
  detachScene();  // the new curves' ranges must not be written into the previous scene
  // setCurves runs while no scene is attached, so its auto-scaling reaches only the widget; the
  // loop below sets the axes that stay.
  setCurves(scene->curves);
  connect(scene, &PlotScene::changed, this, &PlotWidget::updateScene);
  // The scene's curves are its children; detaching them here disconnects their destroyed handlers
  // from this widget, and the unlocked axes fall back to the empty plot.
  connect(scene, &QObject::destroyed, this, [this] {
    detachCurves();
    autoScaleUnlocked();
    render();
  });
  shownScene = scene;
  for (Plot::AxisIdentifier which : {Plot::XAxis, Plot::YAxis}) {
    const AxisState kept = which == Plot::XAxis ? scene->xAxis : scene->yAxis;
    if (kept.locked) {
      setAxis(which, kept);
    } else {
      autoScaleAxis(which, kept.scale == 1);
    }
  }
  render();
}

void PlotWidget::clear() {
  detachCurves();
  detachScene();
  for (Plot::AxisIdentifier which : {Plot::XAxis, Plot::YAxis}) {
    if (!axis(which).locked) {
      autoScaleAxis(which, false);
    }
  }
  render();
}

void PlotWidget::updateCurves() {
  autoScaleUnlocked();
  render();
}

void PlotWidget::updateScene() {
  if (shownScene) {
    // A scene's changed() means its curve list may have grown, for instance by addCurve, so the
    // whole list is attached again.
    setCurves(shownScene->curves);
  }
}

void PlotWidget::repaint() { render(); }

void PlotWidget::render() {
  if (!rendering) {
    return;
  }
  const int w1 = width() - 1;
  const int h1 = height() - 1;
  plotPixmap = QPixmap(size());
  QPainter painter(&plotPixmap);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);

  painter.setBrush(kBackground);
  painter.drawRect(0, 0, w1, h1);

  painter.setFont(plotFont());
  painter.setPen(QPen(Qt::black, 1.5));
  painter.setBrush(Qt::white);
  const QRect area = plotArea();
  painter.drawRect(area.left(), area.top(), area.width() - 1, area.height() - 1);

  painter.drawText(QRect(QPoint(kLeft, h1 - 19), QPoint(w1 - kRight, h1 - 10)), Qt::AlignLeft | Qt::AlignVCenter,
                   xAxis.label);
  painter.rotate(90);  // the y caption reads downwards, its baseline starting at (10, height / 2)
  painter.drawText(QPoint(height() / 2, -10), yAxis.label);
  painter.resetTransform();

  drawTicks(painter, Plot::XAxis);
  drawTicks(painter, Plot::YAxis);

  // Ticks and labels are drawn first, outside the clip; curves are cut at the plot area, so
  // segments pulled in to the offset box never cross the margins.
  painter.setClipRect(area, Qt::ReplaceClip);
  drawCurves(painter);
  painter.end();
  update();
}

std::vector<PlotWidget::TickLabel> PlotWidget::tickLabels(Plot::AxisIdentifier which) const {
  const int h1 = height() - 1;
  const AxisState& state = axis(which);
  const AxisMapping mapping(state, which == Plot::XAxis ? width() - 70 : height() - 40);
  std::vector<TickLabel> labels;
  for (double value : axisTicks(state, which)) {
    const std::optional<double> t = mapping.offset(value);
    // A tick with no offset, or one too large to fit an int, is dropped rather than drawn at a
    // clamped place.
    if (!t || std::fabs(*t) > kMaxOffsetPx) {
      continue;
    }
    const int offset = static_cast<int>(*t);
    // x ticks count right from the left margin, y ticks up from row h1 - 29: with height 210 an
    // offset of 50 lands on row 130.
    labels.push_back({tickLabel(value, state), which == Plot::XAxis ? kLeft + offset : h1 - 29 - offset, QRect()});
  }
  // The fixed box is widened to the axis's widest label, so that no label loses its ends.
  const QFontMetrics metrics(plotFont());
  int widest = 0;
  for (const TickLabel& label : labels) {
    widest = std::max(widest, metrics.horizontalAdvance(label.text));
  }
  for (TickLabel& label : labels) {
    if (which == Plot::XAxis) {
      // With a widest label of 240 pixels the box is 240 wide and starts 120 left of the tick;
      // otherwise it stays 200 wide.
      const int boxWidth = std::max(kXLabelWidth, widest);
      label.box = QRect(label.tickPx - boxWidth / 2, h1 - 19, boxWidth, kXLabelHeight);
    } else {
      label.box = QRect(0, label.tickPx - 30, std::max(kYLabelWidth, widest), kYLabelHeight);
    }
  }
  return labels;
}

void PlotWidget::drawTicks(QPainter& painter, Plot::AxisIdentifier which) const {
  const int h1 = height() - 1;
  // The label is drawn four times, shifted one pixel diagonally in the halo colour, before the
  // black text, so it stands out from what lies behind.
  static constexpr QPoint haloShifts[] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (const TickLabel& label : tickLabels(which)) {
    painter.setPen(QPen(Qt::black, 1));
    if (which == Plot::XAxis) {
      painter.drawLine(label.tickPx, h1 - 29, label.tickPx, h1 - 24);
    } else {
      painter.drawLine(55, label.tickPx, 60, label.tickPx);
    }
    painter.setPen(kHalo);
    for (const QPoint& shift : haloShifts) {
      painter.drawText(label.box.translated(shift), Qt::AlignCenter, label.text);
    }
    painter.setPen(Qt::black);
    painter.drawText(label.box, Qt::AlignCenter, label.text);
  }
}

void PlotWidget::drawCurves(QPainter& painter) const {
  const int h1 = height() - 1;
  const AxisMapping mapX(xAxis, width() - 70);
  const AxisMapping mapY(yAxis, height() - 40);
  auto offsetOf = [&](const QPointF& v) -> std::optional<QPointF> {
    const std::optional<double> tx = mapX.offset(v.x());
    const std::optional<double> ty = mapY.offset(v.y());
    if (!tx || !ty) {
      return std::nullopt;
    }
    return QPointF(*tx, *ty);
  };
  // Offsets become pixels by truncation towards zero.
  auto pixelOf = [&](const QPointF& t) {
    // For example offsets -0.7 and 0.7 both become 0, so points just either side of offset 0 share
    // a pixel.
    return QPoint(kLeft + static_cast<int>(t.x()), h1 - 29 - static_cast<int>(t.y()));
  };

  for (const PlotCurve* curve : shownCurves) {
    const bool lines = curve->lineStyle != 0;
    const QPen linePen(curve->colour, curve->width, curve->lineStyle == 2 ? Qt::DashLine : Qt::SolidLine);
    const QPen symbolPen(curve->colour, 1);
    const QBrush symbolBrush = curve->symbolFilled ? QBrush(curve->colour) : QBrush(Qt::NoBrush);
    const float h = curve->symbolSize * 0.5f;
    const int s = static_cast<int>(h + h);
    const std::vector<QPointF>& points = curve->points;

    for (std::size_t i = 0; i < points.size(); ++i) {
      // Points outside either axis range are skipped with their segments; each visible point draws
      // towards both neighbours, so a segment with two visible ends is drawn twice and one with
      // none is not drawn.
      if (!within(points[i].x(), xAxis) || !within(points[i].y(), yAxis)) {
        continue;
      }
      const std::optional<QPointF> t = offsetOf(points[i]);
      if (!t || !boundedOffset(*t)) {
        continue;
      }
      const QPoint pixel = pixelOf(*t);
      if (lines) {
        painter.setPen(linePen);
        for (std::size_t j : {i - 1, i + 1}) {
          if (j >= points.size()) {  // wraps for i = 0
            continue;
          }
          const std::optional<QPointF> other = offsetOf(points[j]);
          if (other) {
            // A neighbour too far out is replaced by the point where the segment leaves the offset
            // box, keeping the segment's direction for the clip to cut.
            painter.drawLine(pixel, pixelOf(boundedOffset(*other) ? *other : pullIn(*t, *other)));
          }
        }
      }
      if (curve->symbol == 1) {
        painter.setPen(symbolPen);
        painter.setBrush(symbolBrush);
        // Pixel (100, 50) with h 3 gives the box (97, 47, 6, 6), centred on the point.
        painter.drawEllipse(QRect(static_cast<int>(pixel.x() - h), static_cast<int>(pixel.y() - h), s, s));
      }
    }
  }
}

void PlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, plotPixmap);
  // The rubber band is painted over the kept pixmap here only, so dragging never redraws the
  // curves.
  if (selecting) {
    QColor brush = kBandBrush;
    brush.setAlphaF(0.3f);
    painter.setPen(kBandPen);
    painter.setBrush(brush);
    painter.drawRect(selection.normalized());
  }
}

void PlotWidget::resizeEvent(QResizeEvent*) { render(); }

QPointF PlotWidget::dataAt(const QPoint& pos) const {
  const AxisMapping mapX(xAxis, width() - 70);
  const AxisMapping mapY(yAxis, height() - 40);
  // The inverse of the pixel placement in drawCurves: x from kLeft, y upwards from row height() -
  // 30.
  return QPointF(mapX.valueAt(pos.x() - kLeft), mapY.valueAt(height() - 1 - 29 - pos.y()));
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
  if (selectable && event->button() == Qt::LeftButton) {
    selecting = true;
    const QPoint pos = event->position().toPoint();
    selection = QRect(pos, pos);
  }
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int w1 = width() - 1;
  const int h1 = height() - 1;
  const bool inArea = pos.x() >= kLeft && pos.x() < w1 - 9 && pos.y() > kTop && pos.y() < h1 - 29;
  if (inArea) {
    const QPointF value = dataAt(pos);
    setToolTip(QStringLiteral("(%1, %2)").arg(QString::number(value.x(), 'g', 6), QString::number(value.y(), 'g', 6)));
  } else {
    setToolTip(QString());
  }
  if (selecting) {
    selection.setBottomRight(pos);
    update();
  }
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && selecting) {
    selecting = false;
    selection.setBottomRight(pos);
    update();
    // topLeft is still the press point, since moves and the release only set bottomRight; so x1
    // may be greater than x2.
    const QPointF from = dataAt(selection.topLeft());
    const QPointF to = dataAt(pos);
    emit selectionActivate(from.x(), from.y(), to.x(), to.y());
  } else if (event->button() == Qt::RightButton && contextMenu) {
    contextMenu->exec(event->globalPosition().toPoint());
  }
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // This override replaces QWidget's, which would pass the event to mousePressEvent, so the second
  // click of a double click starts no rubber band.
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const QPoint pos = event->position().toPoint();
  const int w1 = width() - 1;
  const int h1 = height() - 1;
  const bool besideArea = pos.y() > kTop && pos.y() < h1 - 29;
  const bool underArea = pos.x() >= kLeft && pos.x() < w1 - 9;
  // Inside the plot area emits selectionRelease; left of it, at the area's height, selects the y
  // axis; below it, within its width, the x axis; the corners emit nothing.
  if (underArea && besideArea) {
    emit selectionRelease();
  } else if (pos.x() < kLeft && besideArea) {
    emit selectAxis(Plot::YAxis);
  } else if (pos.y() > h1 - 29 && underArea) {
    emit selectAxis(Plot::XAxis);
  }
}
