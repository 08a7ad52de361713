// The argument counts "Nivo" accepts and what each form carries after Dmax.
#pragma once

#include <string_view>
#include <vector>

namespace varn {

// Parameters 0 to 4 of every form: scale, mean, variance, Delta D, Dmax; the form's own
// arguments follow as parameters 5, 6, ... in script order.
constexpr int kFirstFormParameter = 5;

// The count message; also the refusal of a cube or cylinder whose form lacks nrsteps, Max and
// precision. (10 is accepted although the text does not list it.)
inline constexpr const char* kNivoCountMessage = "Nivo: expected 7, 8, 11, 12, 14 or 15 arguments";

struct NivoForm {
  int count;
  std::vector<const char*> extras;  // names of script arguments 8, 9, ... in order
  bool lastCheckedFirst;            // a trailing Biso is tested before the others
  // The parameter index of the extra argument called name, or -1 when the form has none.
  int parameterOf(std::string_view name) const;
};

// The form of count arguments, or null for a count "Nivo" does not accept.
const NivoForm* findNivoForm(int count);

}  // namespace varn
