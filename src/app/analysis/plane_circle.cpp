/*
 * Builds a circle from 201 points; the last, at 2π, falls back on the first and closes it.
 */
#include "analysis/plane_circle.h"

#include <cmath>
#include <numbers>
#include <qcustomplot.h>

void set_circle(QCPCurve* curve, double centre, double radius) {
  QVector<double> t, x, y;
  for (int i = 0; i <= 200; ++i) {
    const double phi = 2 * std::numbers::pi * i / 200;
    t << i;
    x << centre + radius * std::cos(phi);
    y << radius * std::sin(phi);
  }
  curve->setData(t, x, y, true);
}
