// Formats the progress block texts; numbers go through printf conversions so that a client
// parses exactly what the formats give.
#include "server/ProgressBlock.h"

#include <cstdarg>
#include <cstdio>

#include "VarnExport.h"

namespace progress {
namespace {

std::string format(const char* fmt, ...) VARN_PRINTF(1, 2);

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

Texts wrapped(std::string inner) { return {"<Varn>", std::move(inner), "</Varn>"}; }

}  // namespace

Texts statusReport(const char* word) { return wrapped(format("<STATUS>\n%s\n</STATUS>", word)); }

Texts errorReport(const std::string& text) {
  return wrapped(format("<ERR>\n\"%s\"\n</ERR>", text.c_str()));
}

Texts nfitReport(int nfit) { return wrapped(format("<NFIT>\n%d\n</NFIT>", nfit)); }

std::string counterGroup(const Counters& c, bool stepForm) {
  return format(
      "<TOTITER>\n%d\n</TOTITER>\n<WSS>\n%15f\n</WSS>\n<CONVERGED>\n%d\n</CONVERGED>\n"
      "<LAMBDA>\n%15f\n</LAMBDA>%s",
      c.totalIterations, c.wss, c.converged, c.lambda, stepForm ? "\n" : "");
}

Texts statisticsGroup(const Statistics& s) {
  return {format("<WSS>\n%f\n</WSS>\n<SS>\n%f\n</SS>\n<WSQ>\n%f\n</WSQ>", s.wss, s.ss, s.wsq),
          format("<RWP>\n%f\n</RWP>\n<REXP>\n%f\n</REXP>", s.rwp, s.rexp),
          format("<GOF>\n%f\n</GOF>", s.gof),
          format("<DOF>\n%d\n</DOF>\n<NOBS>\n%d\n</NOBS>", s.dof, s.nobs),
          format("<NPARAM>\n%d\n</NPARAM>\n<NFIT>\n%d\n</NFIT>", s.nparam, s.nfit)};
}

Texts stepReport(const Counters& c, const Statistics& s) {
  Texts out = statusReport(kEndPup);
  out.push_back("<Varn>");
  out.push_back(counterGroup(c, true));
  for (std::string& t : statisticsGroup(s)) out.push_back(std::move(t));
  out.push_back("</Varn>");
  return out;
}

Texts endOfRunReport(const Counters& c, int iterations) {
  Texts out = statusReport(kEndIter);
  out.push_back("<Varn>");
  out.push_back(counterGroup(c, false));
  out.push_back(format("<ITER>\n%d\n</ITER>", iterations));
  out.push_back("</Varn>");
  return out;
}

Texts convergenceReport() { return wrapped("<MESG>\n\"Convergence reached\"\n</MESG>"); }

Texts rankReport(int rank, int nfit) {
  return {"<Varn>", "<MESG>\nIll conditioned problem\n</MESG>",
          format("<MESG>\nRank of var/covar matrix is %d instead than %d\n</MESG>", rank, nfit),
          "</Varn>"};
}

Texts parameterProblemReport(int index, const std::string& name) {
  return wrapped(format("<MESG>\nProblems with parameter %d (%s)\n</MESG>", index, name.c_str()));
}

Texts finalStatisticsReport(const Statistics& s) {
  Texts out{"<Varn>"};
  for (std::string& t : statisticsGroup(s)) out.push_back(std::move(t));
  out.push_back("</Varn>");
  return out;
}

std::string sessionFirstReport(double wss) {
  return format("<Varn>\n<TOTITER>\n-1\n</TOTITER>\n</Varn>\n<Varn>\n<WSS>\n%f\n</WSS>\n</Varn>", wss);
}

std::string sessionRunReport(double wss) { return format("<Varn>\n<WSS>\n%f\n</WSS>\n</Varn>", wss); }

}  // namespace progress
