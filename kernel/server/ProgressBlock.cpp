// Formats the progress block texts; numbers go through printf conversions so that a client
// parses exactly what the formats give.
#include "server/ProgressBlock.h"

#include "FormatText.h"

namespace progress {
namespace {

// Each report made by this helper is three texts, the open tag, the inner block and the close tag,
// which the sender sends as three separate CR LF lines.
Texts wrapped(std::string inner) { return {"<Varn>", std::move(inner), "</Varn>"}; }

}  // namespace

// For example, statusReport(kEndPup) gives "<Varn>", "<STATUS>\nENDPUP\n</STATUS>" and "</Varn>".
Texts statusReport(const char* word) { return wrapped(formatText("<STATUS>\n%s\n</STATUS>", word)); }

Texts errorReport(const std::string& text) {
  return wrapped(formatText("<ERR>\n\"%s\"\n</ERR>", text.c_str()));
}

Texts nfitReport(int nfit) { return wrapped(formatText("<NFIT>\n%d\n</NFIT>", nfit)); }

// WSS and LAMBDA use %15f: six decimals, padded on the left to at least 15 characters. The step
// form's extra LF means the sender's CR LF follows one more line break.
std::string counterGroup(const Counters& c, bool stepForm) {
  return formatText(
      "<TOTITER>\n%d\n</TOTITER>\n<WSS>\n%15f\n</WSS>\n<CONVERGED>\n%d\n</CONVERGED>\n"
      "<LAMBDA>\n%15f\n</LAMBDA>%s",
      c.totalIterations, c.wss, c.converged, c.lambda, stepForm ? "\n" : "");
}

// Five texts with the tags in a fixed order. These values use plain %f (six decimals, no padding),
// unlike the counter group.
Texts statisticsGroup(const Statistics& s) {
  return {formatText("<WSS>\n%f\n</WSS>\n<SS>\n%f\n</SS>\n<WSQ>\n%f\n</WSQ>", s.wss, s.ss, s.wsq),
          formatText("<RWP>\n%f\n</RWP>\n<REXP>\n%f\n</REXP>", s.rwp, s.rexp),
          formatText("<GOF>\n%f\n</GOF>", s.gof),
          formatText("<DOF>\n%d\n</DOF>\n<NOBS>\n%d\n</NOBS>", s.dof, s.nobs),
          formatText("<NPARAM>\n%d\n</NPARAM>\n<NFIT>\n%d\n</NFIT>", s.nparam, s.nfit)};
}

// Two Varn blocks: the three texts of the ENDPUP status, then one Varn holding the counter group
// and the five statistics texts. That is 3 + 1 + 1 + 5 + 1 = 11 texts.
Texts stepReport(const Counters& c, const Statistics& s) {
  Texts out = statusReport(kEndPup);
  out.push_back("<Varn>");
  out.push_back(counterGroup(c, true));
  for (std::string& t : statisticsGroup(s)) out.push_back(std::move(t));
  out.push_back("</Varn>");
  return out;
}

// As stepReport, but with the end-of-run counter form and the ITER count in place of the
// statistics: 3 + 1 + 1 + 1 + 1 = 7 texts.
Texts endOfRunReport(const Counters& c, int iterations) {
  Texts out = statusReport(kEndIter);
  out.push_back("<Varn>");
  out.push_back(counterGroup(c, false));
  out.push_back(formatText("<ITER>\n%d\n</ITER>", iterations));
  out.push_back("</Varn>");
  return out;
}

Texts convergenceReport(const char* text) { return wrapped(formatText("<MESG>\n\"%s\"\n</MESG>", text)); }

// Four texts: both MESG lines share one Varn block, and the second names the rank found and the
// expected count nfit.
Texts rankReport(int rank, int nfit) {
  return {"<Varn>", "<MESG>\nIll conditioned problem\n</MESG>",
          formatText("<MESG>\nRank of var/covar matrix is %d instead than %d\n</MESG>", rank, nfit),
          "</Varn>"};
}

Texts parameterProblemReport(int index, const std::string& name) {
  return wrapped(formatText("<MESG>\nProblems with parameter %d (%s)\n</MESG>", index, name.c_str()));
}

// The statistics group alone inside one Varn: seven texts.
Texts finalStatisticsReport(const Statistics& s) {
  Texts out{"<Varn>"};
  for (std::string& t : statisticsGroup(s)) out.push_back(std::move(t));
  out.push_back("</Varn>");
  return out;
}

// A single text holding two Varn blocks joined by LF. TOTITER is always -1 here, and only the WSS
// value varies.
std::string sessionFirstReport(double wss) {
  return formatText("<Varn>\n<TOTITER>\n-1\n</TOTITER>\n</Varn>\n<Varn>\n<WSS>\n%f\n</WSS>\n</Varn>", wss);
}

std::string sessionRunReport(double wss) { return formatText("<Varn>\n<WSS>\n%f\n</WSS>\n</Varn>", wss); }

}  // namespace progress
