// Element symbols and atomic weights shared by the kernel's built-ins and the component models.
#pragma once

#include <cctype>
#include <cstddef>
#include <iterator>
#include <string_view>

struct ElementRow {
  char symbol[8];    // upper case, NUL-terminated, at most 4 characters
  double weight;     // g/mol
};

// Rows 0..115: hydrogen to element 116 with IUPAC standard weights (mass number of the
// longest-lived isotope where there is none); then the pseudo-elements ONE and NULL.
inline constexpr ElementRow elementTable[] = {
    {"H", 1.00794},      {"HE", 4.002602},   {"LI", 6.941},      {"BE", 9.012182},
    {"B", 10.811},       {"C", 12.0107},     {"N", 14.0067},     {"O", 15.9994},
    {"F", 18.998403},    {"NE", 20.1797},    {"NA", 22.98977},   {"MG", 24.305},
    {"AL", 26.981538},   {"SI", 28.0855},    {"P", 30.973761},   {"S", 32.065},
    {"CL", 35.453},      {"AR", 39.948},     {"K", 39.0983},     {"CA", 40.078},
    {"SC", 44.95591},    {"TI", 47.867},     {"V", 50.9415},     {"CR", 51.9961},
    {"MN", 54.938049},   {"FE", 55.845},     {"CO", 58.9332},    {"NI", 58.6934},
    {"CU", 63.546},      {"ZN", 65.409},     {"GA", 69.723},     {"GE", 72.64},
    {"AS", 74.9216},     {"SE", 78.96},      {"BR", 79.904},     {"KR", 83.798},
    {"RB", 85.4678},     {"SR", 87.62},      {"Y", 88.90585},    {"ZR", 91.224},
    {"NB", 92.90638},    {"MO", 95.94},      {"TC", 98},         {"RU", 101.07},
    {"RH", 102.9055},    {"PD", 106.42},     {"AG", 107.8682},   {"CD", 112.411},
    {"IN", 114.818},     {"SN", 118.71},     {"SB", 121.76},     {"TE", 127.6},
    {"I", 126.90447},    {"XE", 131.293},    {"CS", 132.905451}, {"BA", 137.327},
    {"LA", 138.90547},   {"CE", 140.116},    {"PR", 140.90765},  {"ND", 144.24},
    {"PM", 145},         {"SM", 150.36},     {"EU", 151.964},    {"GD", 157.25},
    {"TB", 158.92534},   {"DY", 162.5},      {"HO", 164.93032},  {"ER", 167.259},
    {"TM", 168.93421},   {"YB", 173.04},     {"LU", 174.967},    {"HF", 178.49},
    {"TA", 180.9479},    {"W", 183.84},      {"RE", 186.207},    {"OS", 190.23},
    {"IR", 192.217},     {"PT", 195.078},    {"AU", 196.96655},  {"HG", 200.59},
    {"TL", 204.3833},    {"PB", 207.2},      {"BI", 208.98038},  {"PO", 209},
    {"AT", 210},         {"RN", 222},        {"FR", 223},        {"RA", 226},
    {"AC", 227},         {"TH", 232.0381},   {"PA", 231.03588},  {"U", 238.02891},
    {"NP", 237},         {"PU", 244},        {"AM", 243},        {"CM", 247},
    {"BK", 247},         {"CF", 251},        {"ES", 252},        {"FM", 257},
    {"MD", 258},         {"NO", 259},        {"LR", 262},        {"RF", 261},
    {"DB", 262},         {"SG", 266},        {"BH", 264},        {"HS", 269},
    {"MT", 268},         {"DS", 281},        {"RG", 272},        {"UUB", 285},
    {"UUT", 284},        {"UUQ", 289},       {"UUP", 288},       {"UUH", 292},
    {"ONE", 1},          {"NULL", 0},
};

inline constexpr int kElementTableRows = static_cast<int>(std::size(elementTable));
// The real elements only: the kernel's built-ins do not know the two pseudo-elements.
inline constexpr int kRealElementRows = 116;
static_assert(kElementTableRows == 118, "116 elements and two pseudo-elements");

// ASCII comparison that ignores letter case, as symbols are matched everywhere.
inline bool elementSymbolEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The first of the first nrRows rows whose symbol equals symbol ignoring case, or null.
inline const ElementRow* findElementRow(std::string_view symbol, int nrRows = kElementTableRows) {
  for (int i = 0; i < nrRows && i < kElementTableRows; ++i) {
    if (elementSymbolEquals(symbol, elementTable[i].symbol)) return &elementTable[i];
  }
  return nullptr;
}

// The weight of the first row that matches, 0.0 when none does.
inline double elementWeight(std::string_view symbol, int nrRows = kElementTableRows) {
  const ElementRow* row = findElementRow(symbol, nrRows);
  return row ? row->weight : 0.0;
}
