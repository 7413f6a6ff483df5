// One text message, converted: the layer turns an ANSI message of the
// program (1251) into the Unicode message and hands it to one destination —
// a window (SendMessageW), a default procedure (DefWindowProcW, ...), or a
// procedure (CallWindowProcW) — then turns the answer back.
#pragma once

#include "glue.h"
#include "messages.h"

namespace ui {

struct Route;
using Deliver = LRESULT (*)(const Route* route, UINT message, WPARAM wparam, LPARAM lparam);

struct Route {
    Deliver deliver;
    HWND hwnd;
    HWND client;   // DefFrameProc's MDI client
    WNDPROC proc;  // CallWindowProc's procedure
};

LRESULT deliver_send(const Route* r, UINT m, WPARAM w, LPARAM l);

// The row of the message if it carries text for this window (class
// messages only for their class, list and combo box strings only when the
// control keeps strings); nullptr otherwise.
const mvui::TextMessage* text_message(HWND hwnd, UINT message);

// True when a list or combo box keeps strings (not owner-drawn, or
// owner-drawn with LBS_HASSTRINGS / CBS_HASSTRINGS): only then do its
// string messages carry text rather than item data.
bool keeps_strings(HWND hwnd, mvui::Owner owner);

// The message in its Unicode form to the route's destination, with every
// text converted in and out; the result as the ANSI message defines it.
LRESULT convert_and_deliver(const Route* r, const mvui::TextMessage& t, WPARAM wparam, LPARAM lparam);

}  // namespace ui
