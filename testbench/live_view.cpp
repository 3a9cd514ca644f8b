#include "testbench/live_view.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/verdicts.h"

using namespace sim;

namespace {

constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(33); // about 30 draws a wall second
constexpr auto KEY_POLL_INTERVAL = std::chrono::milliseconds(5);
constexpr int TWO_SCREENS_WIDTH = 2 * SCREEN_COLUMNS + 1;
constexpr int KEY_TAB = '\t';
constexpr double FASTEST_PACE = 1024.0;
constexpr double SLOWEST_PACE = 1.0 / 64.0;

volatile std::sig_atomic_t quit_signal = 0;
volatile std::sig_atomic_t resize_signal = 0;

SCREEN* terminal = nullptr;
struct sigaction old_int {};
struct sigaction old_term {};
struct sigaction old_winch {};
bool at_exit_installed = false;

extern "C" void on_quit_signal(int) { quit_signal = 1; }
extern "C" void on_resize_signal(int) { resize_signal = 1; }

void give_back_terminal() {
    if (terminal == nullptr)
        return;
    endwin();
    delscreen(terminal);
    terminal = nullptr;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGWINCH, &old_winch, nullptr);
    std::fflush(stdout);
}

extern "C" void give_back_at_exit() { give_back_terminal(); }

void put_text(int row, int column, std::string_view text, int max_columns) {
    if (row < 0 || row >= LINES)
        return;
    int c = column;
    for (const char ch : text) {
        if (c >= max_columns || c >= COLS)
            break;
        mvaddch(row, c, static_cast<chtype>(static_cast<unsigned char>(ch >= 0x20 && ch < 0x7F ? ch : '?')));
        ++c;
    }
}

// One station's console, as its terminal model shows it, at (top, left).
void draw_console(const station_record& s, int top, int left) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        const int y = top + row - 1;
        if (y >= LINES)
            break;
        const std::string text = screen_row(s.screen, row);
        for (int col = 1; col <= SCREEN_COLUMNS; ++col) {
            const int x = left + col - 1;
            if (x >= COLS)
                break;
            const char ch = static_cast<std::size_t>(col - 1) < text.size() ? text[static_cast<std::size_t>(col - 1)] : ' ';
            chtype cell = static_cast<chtype>(static_cast<unsigned char>(ch >= 0x20 && ch < 0x7F ? ch : '?'));
            if (cell_reverse(s.screen, row, col))
                cell |= A_REVERSE;
            mvaddch(y, x, cell);
        }
    }
}

std::string pace_text(double speed) {
    if (speed <= 0)
        return "as fast as possible";
    char text[32];
    if (speed >= 1)
        std::snprintf(text, sizeof text, "x%g", speed);
    else
        std::snprintf(text, sizeof text, "x1/%g", 1 / speed);
    return text;
}

} // namespace

live_view::live_view(double pace, bool keys_move_switches) : speed(pace), switch_keys(keys_move_switches) {}

std::unique_ptr<live_view> live_view::open(double speed, bool switch_keys, std::string& error) {
    if (terminal != nullptr) {
        error = "the live view is open already";
        return nullptr;
    }
    if (isatty(STDOUT_FILENO) == 0 || isatty(STDIN_FILENO) == 0) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    // newterm, unlike initscr, comes back with nothing instead of exiting
    // when the terminal is unknown.
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        error = "TERM is not set";
        return nullptr;
    }
    // The user's locale, so that line drawing comes out as the terminal
    // expects (UTF-8 or not).
    std::setlocale(LC_ALL, "");
    terminal = newterm(type, stdout, stdin);
    if (terminal == nullptr) {
        error = std::string("the terminal type \"") + type + "\" is unknown";
        return nullptr;
    }
    set_term(terminal);
    cbreak(); // Ctrl-C still interrupts
    noecho();
    nodelay(stdscr, TRUE);
    keypad(stdscr, TRUE);
    curs_set(0);

    // Our own handlers, installed after ncurses has set up its own.
    quit_signal = 0;
    resize_signal = 0;
    struct sigaction quit {};
    quit.sa_handler = on_quit_signal;
    sigemptyset(&quit.sa_mask);
    sigaction(SIGINT, &quit, &old_int);
    sigaction(SIGTERM, &quit, &old_term);
    struct sigaction resize {};
    resize.sa_handler = on_resize_signal;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &old_winch);
    if (!at_exit_installed) {
        std::atexit(give_back_at_exit);
        at_exit_installed = true;
    }

    std::unique_ptr<live_view> view(new live_view(speed, switch_keys));
    view->open_now = true;
    return view;
}

live_view::~live_view() { close(); }

void live_view::close() {
    if (!open_now)
        return;
    open_now = false;
    give_back_terminal();
}

void live_view::handle_resize() {
    resize_signal = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    clear();
    force_draw = true;
}

void live_view::scan_link(const run_record& record) {
    // Each character a station's serial channel sends is one trace line,
    // its value in hex; a text ends with its 0x00.
    for (; trace_scanned < record.trace.size(); ++trace_scanned) {
        const std::string& line = record.trace[trace_scanned].json;
        if (line.find("\"category\":\"link\"") == std::string::npos)
            continue;
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object() || j.value("text", "") != "sent" || !j.contains("value") || !j["value"].is_string())
            continue;
        const std::string value = j["value"].get<std::string>();
        const unsigned long c = std::strtoul(value.c_str(), nullptr, 16);
        std::string& partial = link_partial[j.value("station", "")];
        if (c == 0) {
            link_text = partial;
            partial.clear();
        } else if (partial.size() < 96) {
            partial.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
        }
    }
}

void live_view::progress(const run_record& record, vtime now, std::uint8_t switches_down) {
    if (!open_now)
        return;
    if (switches_known && switches_down != last_switches) {
        for (int k = 1; k <= SWITCH_COUNT; ++k) {
            const auto bit = static_cast<std::uint8_t>(1u << (k - 1));
            if (((switches_down ^ last_switches) & bit) != 0)
                last_move = "switch " + std::to_string(k) + ((switches_down & bit) != 0 ? " down" : " up") + " at " + format_duration(now);
        }
        force_draw = true;
    }
    if (!switches_known)
        wanted_switches = switches_down;
    last_switches = switches_down;
    switches_known = true;
    if (resize_signal != 0)
        handle_resize();
    const auto wall = std::chrono::steady_clock::now();
    if (!force_draw && wall - last_draw < DRAW_INTERVAL)
        return;
    scan_link(record);
    draw(record, now, switches_down);
    last_draw = wall;
    force_draw = false;
}

void live_view::draw(const run_record& record, vtime now, std::uint8_t switches_down) {
    erase();
    const bool wide = COLS >= TWO_SCREENS_WIDTH;
    int top = 0;
    if (LINES >= SCREEN_ROWS + 4) {
        attron(A_REVERSE);
        mvhline(0, 0, ' ', COLS);
        put_text(0, 1, "testbench: " + record.scenario, COLS);
        attroff(A_REVERSE);
        top = 1;
    }

    // The consoles.
    std::vector<const station_record*> shown;
    for (const station_record& s : record.stations)
        shown.push_back(&s);
    if (shown.empty())
        put_text(top, 0, "(no station)", COLS);
    if (wide && shown.size() >= 2) {
        draw_console(*shown[0], top, 0);
        for (int row = 0; row < SCREEN_ROWS && top + row < LINES; ++row)
            mvaddch(top + row, SCREEN_COLUMNS, '|');
        draw_console(*shown[1], top, SCREEN_COLUMNS + 1);
        if (top > 0) {
            attron(A_REVERSE);
            put_text(0, SCREEN_COLUMNS - 8, " " + shown[0]->name + " ", COLS);
            put_text(0, TWO_SCREENS_WIDTH - 1 - static_cast<int>(shown[1]->name.size()) - 2, " " + shown[1]->name + " ", COLS);
            attroff(A_REVERSE);
        }
    } else if (!shown.empty()) {
        if (shown_station >= static_cast<int>(shown.size()))
            shown_station = 0;
        const station_record& s = *shown[static_cast<std::size_t>(shown_station)];
        draw_console(s, top, 0);
        if (top > 0) {
            attron(A_REVERSE);
            put_text(0, std::max(0, std::min(COLS, SCREEN_COLUMNS) - static_cast<int>(s.name.size()) - 16),
                     " " + s.name + " (Tab: next) ", COLS);
            attroff(A_REVERSE);
        }
    }

    // The switch panel.
    int y = top + SCREEN_ROWS;
    if (y < LINES) {
        put_text(y, 0, "switches:", COLS);
        int x = 10;
        for (int k = 1; k <= SWITCH_COUNT; ++k) {
            const bool down = (switches_down & (1u << (k - 1))) != 0;
            const std::string cell = " " + std::to_string(k) + (down ? " down " : "  up  ");
            if (down)
                attron(A_REVERSE);
            put_text(y, x, cell, COLS);
            if (down)
                attroff(A_REVERSE);
            x += static_cast<int>(cell.size()) + 1;
        }
        if (!last_move.empty())
            put_text(y, x + 1, "last: " + last_move, COLS);
    }

    // The status line.
    ++y;
    if (y < LINES) {
        std::string status = "virtual " + format_duration(now) + "   pace " + pace_text(speed);
        if (const station_record* slave = find_station(record, "slave")) {
            const board_reading board = read_board(slave->screen);
            if (const row_verdict* r = row_under_test(board))
                status += "   testing: " + std::string(r->label);
        }
        if (!link_text.empty())
            status += "   link: \"" + link_text + "\"";
        put_text(y, 0, status, COLS);
    }
    ++y;
    if (y < LINES) {
        std::string keys = "keys: ";
        if (switch_keys)
            keys += "1-6 switch  ";
        keys += "+/- pace  m fastest  ";
        if (!wide)
            keys += "Tab screen  ";
        keys += "q quit";
        put_text(y, 0, keys, COLS);
    }
    refresh();
}

std::vector<view_command> live_view::poll_commands() {
    std::vector<view_command> commands;
    if (!open_now)
        return commands;
    if (quit_signal != 0) {
        quit_signal = 0;
        view_command q;
        q.what = view_command::kind::quit;
        commands.push_back(q);
    }
    if (resize_signal != 0)
        handle_resize();
    // A person types no faster than this; reading the keyboard less often
    // keeps an unpaced run from spending its time in read().
    const auto wall = std::chrono::steady_clock::now();
    if (wall - last_key_poll < KEY_POLL_INTERVAL)
        return commands;
    last_key_poll = wall;
    for (int key = getch(); key != ERR; key = getch()) {
        view_command c;
        if (key == 'q' || key == 'Q') {
            c.what = view_command::kind::quit;
        } else if (key == '+' || key == '=') {
            speed = speed <= 0 ? FASTEST_PACE : std::min(speed * 2, FASTEST_PACE);
            c.what = view_command::kind::set_speed;
            c.speed = speed;
        } else if (key == '-' || key == '_') {
            speed = speed <= 0 ? FASTEST_PACE : std::max(speed / 2, SLOWEST_PACE);
            c.what = view_command::kind::set_speed;
            c.speed = speed;
        } else if (key == 'm' || key == 'M') {
            speed = 0;
            c.what = view_command::kind::set_speed;
            c.speed = 0;
        } else if (key == KEY_TAB) {
            ++shown_station;
            force_draw = true;
            continue;
        } else if (key == KEY_RESIZE) {
            force_draw = true;
            continue;
        } else if (key >= '1' && key <= '6' && switch_keys) {
            // Each press turns the switch the other way from where the
            // presses so far have put it, whether or not the hand got there yet.
            const int k = key - '0';
            wanted_switches = static_cast<std::uint8_t>(wanted_switches ^ (1u << (k - 1)));
            const bool down = (wanted_switches & (1u << (k - 1))) != 0;
            c.what = view_command::kind::move_switch;
            c.move = {k, down};
        } else {
            continue;
        }
        force_draw = true;
        commands.push_back(c);
    }
    return commands;
}

void live_view::finished(const run_record& record) {
    if (!open_now)
        return;
    scan_link(record);
    draw(record, record.duration, last_switches);
    close();
}
