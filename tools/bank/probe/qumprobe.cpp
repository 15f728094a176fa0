// qumprobe: renders notes of a tone file through the FM engine for listening,
// looking and tuning.
//
//   qumprobe note    BANK PROGRAM KEY OUT.wav [--vel V] [--hold S] [--length S]
//   qumprobe drum    BANK KEY OUT.wav [--vel V] [--hold S] [--length S]
//   qumprobe phrase  BANK PROGRAM NOTES LENGTH OUT.wav
//   qumprobe measure BANK
//   qumprobe ranges
//
// PROGRAM -1 (or "drums") plays channel 10. NOTES is key:start:length[:velocity]
// entries separated by commas, in seconds. Renders use volume 100, expression
// 127 and level shift 6. `measure` prints, one line per program and drum key,
// the loudness over the first second of a held note at velocity 100, the
// momentary loudness of the same note (the loudest 400 ms of its first 1.2 s)
// and the fundamental at keys across C2-C6, tab-separated. `ranges` prints the
// key range each program is played in and the key its loudness is taken at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bank/probe/bank_probe.h"

namespace {

using qumbra::bank::FundamentalHz;
using qumbra::bank::KeyHz;
using qumbra::bank::kRate;
using qumbra::bank::PhraseNote;
using qumbra::bank::Renderer;

int Usage() {
  std::fprintf(stderr,
               "usage: qumprobe note BANK PROGRAM KEY OUT.wav [--vel V] [--hold S] [--length S]\n"
               "       qumprobe drum BANK KEY OUT.wav [--vel V] [--hold S] [--length S]\n"
               "       qumprobe phrase BANK PROGRAM NOTES LENGTH OUT.wav\n"
               "       qumprobe measure BANK\n"
               "       qumprobe ranges\n");
  return 2;
}

int ParseProgram(const char* text) {
  if (std::strcmp(text, "drums") == 0) return -1;
  return std::atoi(text);
}

bool ParseNotes(const std::string& text, std::vector<PhraseNote>& notes) {
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    PhraseNote n{};
    n.velocity = 100;
    if (std::sscanf(item.c_str(), "%d:%lf:%lf:%d", &n.key, &n.start, &n.length, &n.velocity) < 3) return false;
    if (n.key < 0 || n.key > 127 || n.velocity < 1 || n.velocity > 127) return false;
    notes.push_back(n);
  }
  return !notes.empty();
}

bool Write(const std::string& path, const std::vector<int16_t>& pcm) {
  if (qumbra::bank::WriteWav(path, pcm)) return true;
  std::fprintf(stderr, "qumprobe: cannot write %s\n", path.c_str());
  return false;
}

int Measure(Renderer& r) {
  std::printf("# kind\tid\tkey\trms_db\tpeak\tpitch_hz\tcents\tmomentary_db\n");
  // The same one-second note, heard on into its release.
  auto momentary = [&](int program, int key) {
    return qumbra::bank::MomentaryDb(r.Note(program, key, 100, 1.0, qumbra::bank::kMomentarySpan));
  };
  for (int program = 0; program < 128; ++program) {
    const int key = qumbra::bank::LoudnessKey(program);
    auto pcm = r.Note(program, key, 100, 1.0, 1.0);
    std::printf("level\t%d\t%d\t%.2f\t%d\t\t\t%.2f\n", program, key, qumbra::bank::RmsDb(pcm, 0, kRate),
                qumbra::bank::Peak(pcm), momentary(program, key));
    const auto range = qumbra::bank::ProgramRange(program);
    for (int k = 36; k <= 84; k += 12) {
      if (k < range.low || k > range.high) continue;
      auto note = r.Note(program, k, 100, 0.8, 0.8);
      auto mono = qumbra::bank::Mono(note);
      const double expect = KeyHz(k);
      const int first = kRate / 10;
      auto hz = FundamentalHz(mono, first, static_cast<int>(mono.size()) - first, expect / 2.2, expect * 2.2);
      if (hz)
        std::printf("pitch\t%d\t%d\t\t\t%.2f\t%.1f\n", program, k, *hz, qumbra::bank::Cents(*hz, expect));
      else
        std::printf("pitch\t%d\t%d\t\t\tnone\t\n", program, k);
    }
  }
  for (int key = 35; key <= 81; ++key) {
    auto pcm = r.Note(-1, key, 100, 1.0, 1.0);
    std::printf("drum\t%d\t%d\t%.2f\t%d\t\t\t%.2f\n", key, key, qumbra::bank::RmsDb(pcm, 0, kRate),
                qumbra::bank::Peak(pcm), momentary(-1, key));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "ranges") == 0) {
    for (int program = 0; program < 128; ++program) {
      const auto range = qumbra::bank::ProgramRange(program);
      std::printf("%d\t%d\t%d\t%d\n", program, range.low, range.high, qumbra::bank::LoudnessKey(program));
    }
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  Renderer r;
  if (!r.Load(argv[2])) {
    std::fprintf(stderr, "qumprobe: %s does not load (line %d)\n", argv[2], r.ErrorLine());
    return 1;
  }
  if (command == "measure") return Measure(r);

  if (command == "phrase") {
    if (argc != 7) return Usage();
    std::vector<PhraseNote> notes;
    if (!ParseNotes(argv[4], notes)) return Usage();
    return Write(argv[6], r.Phrase(ParseProgram(argv[3]), notes, std::atof(argv[5]))) ? 0 : 1;
  }

  if (command != "note" && command != "drum") return Usage();
  const bool drum = command == "drum";
  const int fixed = drum ? 5 : 6;  // arguments before the options
  if (argc < fixed) return Usage();
  const int program = drum ? -1 : ParseProgram(argv[3]);
  const int key = std::atoi(argv[drum ? 3 : 4]);
  const std::string out = argv[fixed - 1];
  int velocity = 100;
  double hold = 1.0, length = 2.0;
  for (int i = fixed; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--vel") velocity = std::atoi(argv[i + 1]);
    else if (opt == "--hold") hold = std::atof(argv[i + 1]);
    else if (opt == "--length") length = std::atof(argv[i + 1]);
    else return Usage();
  }
  return Write(out, r.Note(program, key, velocity, hold, length)) ? 0 : 1;
}
