// How the offline modes give up: one line on standard error and exit status 1.
#pragma once

namespace qumbra {

// printf-style; the line is cut at 8 KiB (two paths and a reason fit).
int Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qumbra
