/*
 * Asks isatty whether standard output and standard error are terminals.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace qumbra {

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace qumbra
