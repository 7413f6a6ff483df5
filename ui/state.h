// The little state morvane-ui.dll keeps: the TLS slot of the dialog being
// created, and the clipboard's last converted text. Both start zero (no
// static constructors); the entry point sets and clears them.
#pragma once

#include <windows.h>

namespace ui {

extern DWORD g_dialog_slot;
void release_clipboard_text();

}  // namespace ui
