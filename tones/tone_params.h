// The keyword, field, converter and default of every converted operator and
// LFO parameter: one table serves the parser and the defaults, so a default
// is exactly what the file would give for the same value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tones/fm_tone.h"

namespace qumbra {

struct OperatorParamInfo {
  std::string_view keyword;
  int32_t OperatorParams::*field;
  int32_t (*convert)(double);
  double fileDefault;  // in file units, before conversion
};

struct LfoParamInfo {
  std::string_view keyword;  // empty for the fade-in, which the file cannot set
  int32_t ToneLfo::*field;
  int32_t (*convert)(double);
  double fileDefault;  // in file units, before conversion
};

// The 19 operator parameters, in file order.
std::span<const OperatorParamInfo> OperatorParamTable();
// An operator parameter by keyword or by one of the aliases at, dt, rt;
// none for any other word.
const OperatorParamInfo* FindOperatorParam(std::string_view keyword);

std::span<const LfoParamInfo> LfoParamTable();
const LfoParamInfo* FindLfoParam(std::string_view keyword);

}  // namespace qumbra
