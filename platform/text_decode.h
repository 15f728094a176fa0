// Song texts arrive in the file's own encoding: UTF-8, or (from older
// Japanese files) Shift-JIS.
#pragma once

#include <string>
#include <string_view>

namespace qumbra {

bool IsValidUtf8(std::string_view text);

// The text as UTF-8: unchanged when it is valid UTF-8, else decoded as
// CP932 (Shift-JIS); bytes that decode to nothing become '?'.
std::string ToUtf8(std::string_view text);

// The same, with control characters replaced, for one terminal line.
std::string ToTerminalText(std::string_view text);

}  // namespace qumbra
