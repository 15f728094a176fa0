// No window system in this program: ShowMessageBox's stderr line is all.
#include "platform/system_message_box.h"

namespace qumbra {

void ShowSystemMessageBox(const char*) {}

}  // namespace qumbra
