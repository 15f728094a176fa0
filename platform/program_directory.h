// Data files lie beside the programs and are opened by bare name, so the
// programs make their own folder the current directory.
#pragma once

#include <string>

namespace qumbra {

// The folder of the running executable (/proc/self/exe, links resolved);
// empty when that cannot be read.
std::string ProgramDirectory();

// Changes the current directory to ProgramDirectory(); false, and the
// directory unchanged, when that fails.
bool SetDirectoryToProgram();

}  // namespace qumbra
