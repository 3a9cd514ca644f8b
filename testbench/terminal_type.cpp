#include "testbench/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "faults/words.h"

namespace {

// tigetstr answers nullptr for a capability the entry lacks and (char*)-1
// for a name that is no string capability.
bool has(const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

} // namespace

std::string why_the_view_cannot_draw(const char* type) {
    if (type == nullptr || *type == '\0')
        return "TERM is not set";
    const std::string named = "the terminal type " + quote(type);
    // The entry is read apart from the screen the view opens later, and dropped.
    int found = 0;
    if (setupterm(type, STDOUT_FILENO, &found) != OK) {
        // Found but refused: a printing terminal, one that moves no cursor.
        if (found != 1)
            return named + " is unknown";
        if (cur_term != nullptr)
            del_curterm(cur_term);
        return named + " cannot move the cursor";
    }
    const bool cursor = has("cup");
    const bool clear = has("clear");
    del_curterm(cur_term);
    if (!cursor)
        return named + " cannot move the cursor";
    if (!clear)
        return named + " cannot clear the screen";
    return "";
}
