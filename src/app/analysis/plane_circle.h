#pragma once

class QCPCurve;

// A circle on the real axis of a complex plane, drawn as a closed curve of
// 200 chords: the unit circle of the z-plane and of L(jω), the 1/Ms circle
// around −1.
void set_circle(QCPCurve* curve, double centre, double radius);
