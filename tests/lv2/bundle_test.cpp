// The bundle's Turtle under Debian's LV2 tools: lilv's lv2info finds and
// describes the plugin, and sord_validate checks the data against the LV2
// vocabularies installed with lv2-dev.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/run_command.h"
#include "support/jack_server.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

std::string BundleParent() { return fs::path(QUMBRA_LV2_BUNDLE).parent_path().string(); }

TEST(Lv2Bundle, Lv2infoDescribesTheInstrument) {
  if (!OnPath("lv2info")) GTEST_SKIP() << "lilv-utils not installed";
  // With the LV2 vocabularies on the path lilv knows the plugin's class.
  CommandResult r = RunCommand("LV2_PATH=" + Quote(BundleParent()) + ":/usr/lib/lv2 lv2info urn:qumbra:fm-synth");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // lilv reports Turtle errors and missing files here
  for (const char* expected :
       {"Name:              qumbra FM synthesizer", "Class:             Instrument Plugin", "qumbra.lv2/qumbra.so",
        "http://lv2plug.in/ns/ext/worker#schedule", "http://lv2plug.in/ns/ext/worker#interface",
        "http://lv2plug.in/ns/ext/state#interface", "Symbol:      control", "Symbol:      out_l", "Symbol:      out_r",
        "Symbol:      level_shift", "Symbol:      voices"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

// sord_validate over the installed LV2 vocabularies and the bundle; a
// deliberately broken copy shows that the check bites.
class Lv2Validate : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(Lv2Validate, AgainstTheLv2Vocabularies) {
  if (!OnPath("sord_validate") || !fs::exists("/usr/lib/lv2/core.lv2")) GTEST_SKIP() << "sordi or lv2-dev missing";
  const auto& [from, to] = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("qumbra-lv2-validate-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string ttl = ReadFile(std::string(QUMBRA_LV2_BUNDLE) + "/qumbra.ttl");
  const size_t at = ttl.find(from);
  ASSERT_NE(at, std::string::npos);
  ttl.replace(at, std::string(from).size(), to);
  std::ofstream(dir / "qumbra.ttl") << ttl;
  fs::copy_file(std::string(QUMBRA_LV2_BUNDLE) + "/manifest.ttl", dir / "manifest.ttl");

  std::string files;
  for (const auto& entry : fs::recursive_directory_iterator("/usr/lib/lv2"))
    if (entry.path().extension() == ".ttl") files += " " + Quote(entry.path().string());
  CommandResult r = RunCommand("sord_validate" + files + " " + Quote((dir / "manifest.ttl").string()) + " " +
                               Quote((dir / "qumbra.ttl").string()) + " 2>&1");
  fs::remove_all(dir);
  const bool broken = std::string(from) != to;
  if (broken) {
    EXPECT_EQ(r.out.find("Found 0 errors"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.out.find("Found 0 errors"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Bundle, Lv2Validate,
                         ::testing::Values(std::make_pair("lv2:index 5", "lv2:index 5"),
                                           std::make_pair("lv2:index 5", "lv2:index \"five\""),
                                           std::make_pair("lv2:symbol \"out_r\"", "lv2:symbol 3"),
                                           std::make_pair("lv2:AudioPort ;", "lv2:AudioPorts ;")),
                         [](const auto& p) { return p.index == 0 ? "AsBuilt" : "Broken" + std::to_string(p.index); });

}  // namespace
}  // namespace qumbra::test
