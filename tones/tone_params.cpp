/*
 * Ties each parameter keyword to its field, converter and default in two constant tables, one for
 * operators and one for the LFO. Number keys are worked out from the keywords at compile time, in
 * table order, so a lookup turns the word into a key, scans the keys and returns the row at the
 * same index. An operator alias is swapped for the key of the keyword it means before that scan.
 */
#include "tones/tone_params.h"

#include <array>

#include "tones/keyword.h"
#include "tones/tone_convert.h"

namespace qumbra {

namespace {

using P = OperatorParams;

constexpr std::array<OperatorParamInfo, 19> kOperatorParams{{
    {"mul", &P::mul, FixedPoint20, 1.0},
    {"det", &P::det, FixedPoint30, 0.0},
    {"ph", &P::ph, PhaseFromCycles, 0.0},
    {"ml", &P::ml, FixedPoint24, 1.0},
    {"vs", &P::vs, FixedPoint24, 0.0},
    {"ht", &P::ht, SamplesFromSeconds, 0.0},
    {"at1", &P::at1, EnvelopeRateFromSeconds, 0.0},
    {"at2", &P::at2, EnvelopeRateFromSeconds, 0.0},
    {"dt1", &P::dt1, EnvelopeRateFromSeconds, 0.0},
    {"dt2", &P::dt2, EnvelopeRateFromSeconds, 0.0},
    {"st", &P::st, EnvelopeRateFromSeconds, -1.0},  // held until released
    {"rt1", &P::rt1, EnvelopeRateFromSeconds, 0.1},
    {"rt2", &P::rt2, EnvelopeRateFromSeconds, 0.0},
    {"il", &P::il, FixedPoint30, 0.0},
    {"al", &P::al, FixedPoint30, 0.0},
    {"tl", &P::tl, FixedPoint30, 0.0},
    {"dl", &P::dl, FixedPoint30, 1.0},
    {"sl", &P::sl, FixedPoint30, 1.0},
    {"rl", &P::rl, FixedPoint30, 0.0},
}};

struct Alias {
  std::string_view keyword;
  std::string_view means;
};
// rt means the first of its pair, at and dt the second. Each meaning must be a keyword of the
// table above, or the alias finds nothing.
constexpr std::array<Alias, 3> kOperatorAliases{{{"at", "at2"}, {"dt", "dt2"}, {"rt", "rt1"}}};

using L = ToneLfo;

// The fade-in has no keyword but still needs its row for the default: 0.2 s gives 2^24 / 8820, cut
// to 1902.
constexpr std::array<LfoParamInfo, 6> kLfoParams{{
    {"dly", &L::dly, SamplesFromSeconds, 0.0},
    {{}, &L::fade, FadeRateFromSeconds, 0.2},
    {"spd", &L::spd, PhaseStepFromHertz, 5.0},
    {"dpt", &L::dpt, FixedPoint30, 0.0},
    {"amd", &L::amd, FixedPoint30, 0.1},
    {"pmd", &L::pmd, FixedPoint30, 0.4},
}};

// The keywords as ShortKeywordKey numbers, which a statement's word is
// compared with: one comparison per keyword instead of a string's.
template <class Table, class Keyword>
constexpr auto KeysOf(const Table& table, Keyword keyword) {
  std::array<uint64_t, std::tuple_size_v<Table>> keys{};
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string_view word = keyword(table[i]);
    keys[i] = word.empty() ? kLongKeyword : ShortKeywordKey(word);  // the fade-in has none
  }
  return keys;
}

constexpr auto kOperatorKeys = KeysOf(kOperatorParams, [](const OperatorParamInfo& p) { return p.keyword; });
constexpr auto kAliasKeys = KeysOf(kOperatorAliases, [](const Alias& a) { return a.keyword; });
constexpr auto kAliasMeaningKeys = KeysOf(kOperatorAliases, [](const Alias& a) { return a.means; });
constexpr auto kLfoKeys = KeysOf(kLfoParams, [](const LfoParamInfo& p) { return p.keyword; });

constexpr size_t Unkeyed(std::span<const uint64_t> keys) {
  size_t count = 0;
  for (uint64_t key : keys) count += key == kLongKeyword ? 1 : 0;
  return count;
}
// A new keyword whose key is kLongKeyword stops the build here; a lookup could not tell it from
// other words with that key.
static_assert(Unkeyed(kOperatorKeys) == 0 && Unkeyed(kAliasKeys) == 0 && Unkeyed(kAliasMeaningKeys) == 0 &&
                  Unkeyed(kLfoKeys) == 1,
              "every keyword has at most four bytes; the fade-in has none");

}  // namespace

std::span<const OperatorParamInfo> OperatorParamTable() { return kOperatorParams; }

const OperatorParamInfo* FindOperatorParam(std::string_view keyword) {
  uint64_t key = ShortKeywordKey(keyword);
  for (size_t i = 0; i < kAliasKeys.size(); ++i) {
    if (key == kAliasKeys[i]) {
      key = kAliasMeaningKeys[i];
      break;
    }
  }
  for (size_t i = 0; i < kOperatorKeys.size(); ++i) {
    if (key == kOperatorKeys[i]) return &kOperatorParams[i];
  }
  return nullptr;
}

std::span<const LfoParamInfo> LfoParamTable() { return kLfoParams; }

const LfoParamInfo* FindLfoParam(std::string_view keyword) {
  const uint64_t key = ShortKeywordKey(keyword);
  for (size_t i = 0; i < kLfoKeys.size(); ++i) {
    // Without the first test, a word whose key is kLongKeyword would match the fade-in's row.
    if (key != kLongKeyword && key == kLfoKeys[i]) return &kLfoParams[i];
  }
  return nullptr;
}

}  // namespace qumbra
