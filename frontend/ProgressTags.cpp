// The table of progress elements and status words.
#include "ProgressTags.h"

#include <iterator>

namespace {

// <TOTITER>, <ERR> and <STATUS> also change the job's state: the job client handles them.
const ProgressTag kTags[] = {
    {"<TOTITER>", "TotIter\t=\t", "", nullptr, "Error: '</TOTITER>' expected, got '"},
    {"<ITER>", "Iter\t=\t", "", nullptr, "Error: '</ITER>' expected, got '"},
    {"<MESG>", "Message: '", "'", nullptr, "Error: '</MESG>' expected, got '"},
    {"<ERR>", "Error: '", "'", nullptr, "Error: '</ERR>' expected, got '"},
    {"<WSS>", "\tWSS\t=\t", "", "WSS", "Error: '</WSS>' expected, got '"},
    {"<CONVERGED>", "\tConvergedParams\t=\t", "", "ConvergedParams", "Error: '</CONVERGED>' expected, got '"},
    {"<LAMBDA>", "\tLambda\t=\t", "", "Lambda", "Error: '</LAMBDA>' expected, got '"},
    {"<SS>", "\tSS\t=\t", "", "SS", "Error: '</SS>' expected, got '"},
    {"<WSQ>", "\tWSQ\t=\t", "", nullptr, "Error: '</wSQ>' expected, got '"},
    {"<NFIT>", "\tFitParams\t=\t", "", "FitParams", "Error: '</NFIT>' expected, got '"},
    {"<RWP>", "\tRwp\t=\t", "", "Rwp", "Error: '</RWP>' expected, got '"},
    {"<REXP>", "\tRexp\t=\t", "", "Rexp", "Error: '</REXP>' expected, got '"},
    {"<GOF>", "\tGOF\t=\t", "", "GOF", "Error: '</GOF>' expected, got '"},
    {"<DOF>", "\tDOF\t=\t", "", "DOF", "Error: '</DOF>' expected, got '"},
    {"<NOBS>", "\tNobs\t=\t", "", "Nobs", "Error: '</NOBS>' expected, got '"},
    {"<NPARAM>", "\tTotParams\t=\t", "", "TotParams", "Error: '</NPARAM>' expected, got '"},
    {"<STATUS>", "", "", nullptr, "Error: '</STATUS>' expected, got '"},
};

// Each entry pairs one status word from the kernel with the text logged for it.
struct StatusText {
  const char* value;
  const char* text;
};

// A status word missing from this table is logged as it was received.
const StatusText kStatuses[] = {
    {"STARTMIN", "Minimization started"},    {"STARTITER", "Iterations about to start"},
    {"ITERATION", "Iteration started"},      {"ENDITER", "Iterations ended"},
    {"ENDMIN", "Minimization finished"},     {"ENDPUP", "Parameters updated"},
};

}  // namespace

// The search compares the whole tag text and returns a pointer into the static table, which stays
// valid for the life of the program. An unknown tag gives null.
const ProgressTag* findProgressTag(const QString& tag) {
  for (const ProgressTag& t : kTags)
    if (tag == QLatin1String(t.tag)) return &t;
  return nullptr;
}

// The tag's leading '<' is skipped: "<WSS>" gives "</WSS>". The tag must therefore start with '<',
// as every entry in the table does.
QString closingTag(const char* tag) { return QLatin1String("</") + QLatin1String(tag + 1); }

// Known words are replaced by their text: "ENDITER" logs as Status = 'Iterations ended'. An
// unknown word such as "FOO" is logged as Status = 'FOO'.
QString statusLogText(const QString& value) {
  QString text = value;
  for (const StatusText& s : kStatuses)
    if (value == QLatin1String(s.value)) text = QLatin1String(s.text);
  return QStringLiteral("Status\t=\t'") + text + QLatin1Char('\'');
}
