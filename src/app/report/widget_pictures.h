#pragma once

#include "cli/run_pictures.h"

// What the command line draws with: an off-screen figure of the run as the
// window's plot draws it, and the report painted as the window's "Raport
// PDF…" paints it. Needs a QApplication (on the offscreen platform where
// there is no display).
RunPictures widget_pictures();
