// The two texts the parser gives its session: the KeywordLine and the refined script.
#include <algorithm>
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
    if (p->isReference()) {
      // Directly after the name, so the defining expression stays as written.
      if (withEsd) edits.push_back({decl.nameEnd, 0, formatText("/+ %e,  esd: %e +/", p->getValue(), p->getErr())});
    } else if (p->isNotFixed()) {
      const std::string value = withEsd ? formatText("%e/+ esd: %e +/", p->getValue(), p->getErr())
                                        : formatText("%e", p->getValue());
      edits.push_back({decl.valueStart, decl.valueEnd - decl.valueStart, value});
    }
  }
  // From the end of the text backwards, so every earlier position stays valid whatever the
  // order the declarations were completed in (an inline declaration ends before its call).
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
  for (const Edit& e : edits) {
    if (e.at > work.size() || e.length > work.size() - e.at) continue;  // not the parsed text
    work.replace(e.at, e.length, e.text);
  }
  return work;
}

void CParser::writeRefined(std::ostream& out, const char* text, bool withEsd) const { out << refinedScript(text, withEsd); }
