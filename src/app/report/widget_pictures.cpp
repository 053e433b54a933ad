/*
 * Supplies the two drawing callbacks, one saving a run's figure and one writing a report. Each
 * builds its own figure, which lives until the file is written.
 */
#include "report/widget_pictures.h"

#include "report/report_writer.h"
#include "report/run_figure.h"
#include "report/setting_texts.h"

RunPictures widget_pictures() {
  RunPictures pictures;
  pictures.plot = [](const QString& path, const regsim::Run& run, const Exercise& exercise) {
    RunFigure figure(run, exercise);
    const QStringList changed = changed_settings(exercise);
    // An empty list would leave the figure without a title, so an unchanged run says so.
    figure.set_title(changed.isEmpty() ? QStringList{"ustawienia domyślne"} : changed);
    return figure.save(path);
  };
  pictures.report = [](const QString& path, const LabReport& report, const regsim::Run* run, const Exercise& exercise) {
    if (!run) return ReportWriter::write(path, report, nullptr);
    RunFigure figure(*run, exercise);
    return ReportWriter::write(path, report, &figure.plot());
  };
  return pictures;
}
