// Data files lie beside the programs and are opened by bare name, so the
// programs make their own folder the current directory.
#pragma once

namespace qumbra {

// Changes the current directory to the folder of the running executable
// (/proc/self/exe); false, and the directory unchanged, when that fails.
bool SetDirectoryToProgram();

}  // namespace qumbra
