// The two texts the parser gives its session: the KeywordLine and the refined script.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CParameter.h"
#include "FormatText.h"
#include "myparser/CParser.h"
#include "myparser/NewText.h"

namespace {

// One change of the script text: erase length characters at at, insert text there.
struct Edit {
  std::size_t at;
  std::size_t length;
  std::string text;
};

}  // namespace

std::string CParser::getKeywordLine() const {
  std::string line;
  for (const auto& entry : functions) line += entry.first + " ";
  return line;
}

void CParser::getFunctionNames(char** out) {
  *out = newText(getKeywordLine());
}

std::string CParser::refinedScript(const char* text, bool withEsd) const {
  std::string work = text ? text : "";
  std::vector<Edit> edits;
  for (const ParamDecl& decl : declarations) {
    CParameter* p = decl.parameter;
    const bool valueWritten = p->isNotFixed() && !p->isReference() && !holdsDeclaration(decl);
    if (valueWritten) {
      const std::string value = withEsd ? formatText("%e/+ esd: %e +/", p->getValue(), p->getErr())
                                        : formatText("%e", p->getValue());
      edits.push_back({decl.valueStart, decl.valueEnd - decl.valueStart, value});
    } else if (withEsd && (p->isReference() || p->isNotFixed())) {
      // Directly after the name, so the value or defining expression stays as written.
      edits.push_back({decl.nameEnd, 0, formatText("/+ %e,  esd: %e +/", p->getValue(), p->getErr())});
    }
  }
  // From the end of the text backwards, so every earlier position stays valid whatever the
  // order the declarations were completed in (an inline declaration ends before its call).
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
  [[maybe_unused]] std::size_t editedFrom = work.size();  // read by the assert only
  for (const Edit& e : edits) {
    if (e.at > work.size() || e.length > work.size() - e.at) continue;  // not the parsed text
    assert(e.at + e.length <= editedFrom);  // spans never overlap: see holdsDeclaration
    work.replace(e.at, e.length, e.text);
    editedFrom = e.at;
  }
  return work;
}

bool CParser::holdsDeclaration(const ParamDecl& outer) const {
  // A value such as 'sqrt(b 4)' declares b inside it. Writing the outer number over it would
  // take b's declaration out of the script (a later use of b no longer parses, a model loses
  // its parameter), so the inner declarations are written and the outer value stays as
  // written: the next job has the same parameters and computes the outer start value from the
  // refined inner ones.
  for (const ParamDecl& inner : declarations) {
    // An inner name (or at sign) takes at least one character from the value's first on.
    if (&inner != &outer && outer.valueStart < inner.nameEnd && inner.nameEnd <= outer.valueEnd) return true;
  }
  return false;
}

void CParser::writeRefined(std::ostream& out, const char* text, bool withEsd) const { out << refinedScript(text, withEsd); }
