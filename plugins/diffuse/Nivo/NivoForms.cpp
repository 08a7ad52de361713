// The table of accepted forms.
#include "NivoForms.h"

namespace varn {

namespace {

// 12 and 15 add Biso to 11 and 14; HonW, H, K, L and that Biso are stored, never read.
const NivoForm kForms[] = {
    {7, {}, false},
    {8, {"Biso"}, false},
    {10, {"nrsteps", "MaxS", "precision"}, false},
    {11, {"HonW", "nrsteps", "MaxX", "precision"}, false},
    {12, {"HonW", "nrsteps", "MaxX", "precision", "Biso"}, true},
    {14, {"HonW", "H", "K", "L", "nrsteps", "MaxX", "precision"}, false},
    {15, {"HonW", "H", "K", "L", "nrsteps", "MaxX", "precision", "Biso"}, true},
};

}  // namespace

int NivoForm::parameterOf(std::string_view name) const {
  for (std::size_t i = 0; i < extras.size(); ++i) {
    if (name == extras[i]) return kFirstFormParameter + static_cast<int>(i);
  }
  return -1;
}

const NivoForm* findNivoForm(int count) {
  for (const NivoForm& form : kForms) {
    if (form.count == count) return &form;
  }
  return nullptr;
}

}  // namespace varn
