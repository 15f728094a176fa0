// What the programs need to know about their terminal.
#pragma once

namespace qumbra {

// Standard output is a terminal (status lines can be redrawn in place).
bool StdoutIsTerminal();
// Standard error is a terminal (a progress line can be redrawn in place).
bool StderrIsTerminal();

}  // namespace qumbra
