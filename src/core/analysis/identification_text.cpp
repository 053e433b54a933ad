/*
 * Builds the sentences shown for a step identification: a failure code maps to a fixed reason, a
 * successful fit to one line of numbers. That line is composed from the two smaller formatters, so
 * the model and its RMS read the same alone or inside it. Numbers go through figure_text, and no
 * state is kept between calls.
 */
#include "analysis/identification_text.h"

#include "figures/loop_figures.h"

namespace regsim {

std::string identification_failure_text(IdentificationFailure failure) {
  switch (failure) {
    case IdentificationFailure::NoStep:
      return "sterowanie u nie zmienia się w próbkach przebiegu (w oknie czasu): nie ma skoku, na który obiekt by "
             "odpowiadał.";
    case IdentificationFailure::ClosedLoop:
      return "przebieg pochodzi z pętli zamkniętej (u różni się od wartości zadanej): regulator zmienia u w "
             "odpowiedzi na wyjście, więc nie jest to skok sterowania. Wyłącz regulator i podaj skok wartości "
             "zadanej.";
    // The 20 here, like the tenth and the 2 % under NotSettled, is plain text: a limit changed in
    // the identification does not reach it.
    case IdentificationFailure::TooFewSamples:
      return "po skoku u jest za mało próbek (potrzeba co najmniej 20 do następnej zmiany u).";
    case IdentificationFailure::NonFinite:
      return "próbki po skoku zawierają wartości nieskończone lub nieliczbowe.";
    case IdentificationFailure::NoResponse:
      return "wyjście y po skoku wraca do poziomu sprzed niego (lub w ogóle się nie zmienia): obiekt nie ma "
             "wzmocnienia statycznego, które dałoby się dopasować.";
    case IdentificationFailure::NotSettled:
      return "wyjście y nie ustaliło się do końca próbek po skoku (w ostatniej dziesiątej części zmienia się o "
             "więcej niż 2 % całej zmiany): wydłuż przebieg albo okno czasu.";
    case IdentificationFailure::None:
      break;
  }
  // Reached for None, and for a value without a case above: empty means no reason to tell.
  return {};
}

std::string first_order_model_text(const FirstOrderModel& model) {
  return "K = " + figure_text(model.gain) + ", T = " + figure_text(model.time_constant, "s") +
         ", L = " + figure_text(model.dead_time, "s");
}

std::string fit_error_text(double rms) { return figure_text(rms); }

std::string step_identification_text(const StepIdentification& fit) {
  const StepTest& test = fit.test;
  // With u_before 0.5, u_after 1.5 and step_time 2.5 the bracket opens "skok u 0.5 → 1.5 w t = 2.5
  // s".
  return first_order_model_text(fit.model) + "; RMS = " + fit_error_text(fit.rms) + " (skok u " +
         figure_text(test.u_before) + " → " + figure_text(test.u_after) + " w t = " +
         figure_text(test.step_time, "s") + ", próbki do t = " + figure_text(test.end_time, "s") + ")";
}

}  // namespace regsim
