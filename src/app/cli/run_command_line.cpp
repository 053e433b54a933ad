/*
 * Hands a parsed command line to the function that carries out its action and turns the ExitCode
 * into the int returned to the caller.
 */
#include "cli/run_command_line.h"

#include <ostream>

#include "cli/batch_run.h"
#include "cli/exit_code.h"
#include "cli/grading.h"
#include "cli/identify_run.h"

int run_command_line(const CommandLine& command, std::ostream& out, std::ostream& err, const RunPictures& pictures) {
  switch (command.action) {
    case CommandLine::Action::Help:
      out << CommandLine::help_text().toStdString();
      return static_cast<int>(ExitCode::Done);
    case CommandLine::Action::Version:
      out << CommandLine::version_text().toStdString() << '\n';
      return static_cast<int>(ExitCode::Done);
    case CommandLine::Action::Batch:
      return static_cast<int>(run_batch(command.batch, out, err, pictures));
    case CommandLine::Action::Identify:
      return static_cast<int>(run_identify(command.identify, out, err));
    case CommandLine::Action::Grade:
      return static_cast<int>(
          run_grade(command.grade_task, command.grade_inputs, command.grade_output, err, command.grade_reports, pictures));
    // Both leave the switch for the refusal below. A Window command must therefore be handled
    // before this call: here it would print `error` and return Refused.
    case CommandLine::Action::Refuse:
    case CommandLine::Action::Window:
      break;
  }
  err << command.error.toStdString() << '\n';
  return static_cast<int>(ExitCode::Refused);
}
