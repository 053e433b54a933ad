#pragma once

#include <QString>
#include <optional>

class QCustomPlot;

// Saves the figure as it is shown (the shown panels, the present zoom) to
// `path`, the type chosen by its suffix: .png at twice the on-screen
// resolution, .svg, .pdf in the on-screen proportions of lines and text.
// Saved whole or not at all (save_file), so a failure leaves an existing
// file as it was; the Polish reason is returned then.
std::optional<QString> export_plot(QCustomPlot& plot, const QString& path);
