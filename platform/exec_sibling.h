// A small program that hands the rest of its work to a larger one beside it
// (the same folder as its own executable, never a PATH search or the
// working directory), with the same arguments, environment and working
// directory.
#pragma once

namespace qumbra {

// Replaces this process with the executable `name` in ProgramDirectory(),
// given argv unchanged (argv[0] too: the programs name themselves after
// it). Returns only when that fails, after one line on stderr
// ("qumplay: cannot start /path/name: reason"): the exit status to end
// with, 127 when the executable is missing and 126 otherwise, as a shell
// reports a command it cannot run.
int ExecSibling(const char* name, char* const argv[]);

}  // namespace qumbra
