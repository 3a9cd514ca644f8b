#pragma once
// Whether the live view can draw on a terminal of a given type, from its
// terminfo entry alone (no terminal needed): the view puts the cursor
// anywhere and clears the screen, so a type that cannot (TERM=dumb, an
// editor's shell buffer) would get one mashed line; the bench prints its
// plain output there instead, as it does for a type it does not know.
#include <string>

// "" when the view can draw on type; else why not, for a one-line note:
// "the terminal type \"dumb\" cannot move the cursor".
std::string why_the_view_cannot_draw(const char* type);
