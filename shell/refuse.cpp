/*
 * Formats the message into a fixed buffer, prints it and returns 1 for callers to pass on.
 */
#include "shell/refuse.h"

#include <cstdarg>
#include <cstdio>

#include "platform/message_box.h"

namespace qumbra {

int Refuse(const char* format, ...) {
  char line[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  PrintErrorLine(line);
  return 1;
}

}  // namespace qumbra
