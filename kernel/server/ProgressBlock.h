// The texts of the progress blocks a job connection carries: each entry of a returned list is
// one text for the session's sender, which closes it with CR LF.
#pragma once

#include <string>
#include <vector>

namespace progress {

using Texts = std::vector<std::string>;

// The counters a step or end-of-run report carries.
struct Counters {
  int totalIterations = 0;  // iterations begun since the minimiser was initialised
  double wss = 0;
  int converged = 0;
  double lambda = 0;
};

struct Statistics {
  double wss = 0, ss = 0, wsq = 0;
  double rwp = 0, rexp = 0, gof = 0;  // Rwp and Rexp as fractions, GOF = Rwp / Rexp
  int dof = 0, nobs = 0, nparam = 0, nfit = 0;
};

// Status words of "<STATUS>".
inline constexpr const char* kStartMin = "STARTMIN";
inline constexpr const char* kStartIter = "STARTITER";
inline constexpr const char* kIteration = "ITERATION";
inline constexpr const char* kEndPup = "ENDPUP";
inline constexpr const char* kEndIter = "ENDITER";
inline constexpr const char* kEndMin = "ENDMIN";

Texts statusReport(const char* word);
// The text is put between double-quote characters.
Texts errorReport(const std::string& text);
Texts nfitReport(int nfit);
// The counter group: the step form ends with LF, the end-of-run form does not.
std::string counterGroup(const Counters& c, bool stepForm);
Texts statisticsGroup(const Statistics& s);
// ENDPUP, then the counters and statistics; the caller sends a ParameterBlock after it.
Texts stepReport(const Counters& c, const Statistics& s);
// How a run ended, the text of its end-of-run message.
inline constexpr const char* kConvergenceReached = "Convergence reached";
inline constexpr const char* kCountReached = "Not converged: iteration count reached";

// ENDITER, then the counters and the iteration count; the caller sends a ParameterBlock and
// then convergenceReport() with one of the texts above.
Texts endOfRunReport(const Counters& c, int iterations);
// The text is put between double-quote characters.
Texts convergenceReport(const char* text);
Texts rankReport(int rank, int nfit);
// index counts among the free parameters.
Texts parameterProblemReport(int index, const std::string& name);
Texts finalStatisticsReport(const Statistics& s);
// Right after "OK": the TOTITER -1 block and the initial WSS (one text); a ParameterBlock follows.
std::string sessionFirstReport(double wss);
// After every run and after a client re-attached.
std::string sessionRunReport(double wss);

}  // namespace progress
