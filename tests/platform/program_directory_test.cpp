/*
 * Moves the process into a temporary file's folder first, so that SetDirectoryToProgram has to
 * change the current directory to pass.
 */
#include "platform/program_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_file.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

class ProgramDirectory : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the one saved at construction is put
  // back for later tests.
  void TearDown() override { fs::current_path(saved_); }
  fs::path saved_ = fs::current_path();
};

TEST_F(ProgramDirectory, MakesTheExecutablesFolderCurrent) {
  test::TempFile elsewhere("", "x");
  fs::current_path(fs::path(elsewhere.Path()).parent_path());
  ASSERT_TRUE(SetDirectoryToProgram());
  fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(fs::current_path(), program.parent_path());
  EXPECT_TRUE(fs::exists(program.filename()));  // data files open by bare name
}

}  // namespace
}  // namespace qumbra
