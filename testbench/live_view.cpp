#include "testbench/live_view.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "faults/words.h"
#include "testbench/live_view_keys.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/verdicts.h"
#include "testbench/session/stop_signal_handlers.h"
#include "testbench/session/virtual_order.h"
#include "testbench/terminal_type.h"

using namespace sim;

namespace {

constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(33); // about 30 draws a wall second
constexpr auto KEY_POLL_INTERVAL = std::chrono::milliseconds(5);
constexpr int END_KEY_WAIT_MS = 100; // how often the final view looks at signals while it waits
constexpr int ESC_WAIT_MS = 50;      // a lone Esc leaves the final view this soon, where ncurses waits a second
constexpr double FASTEST_PACE = 1024.0;
constexpr double SLOWEST_PACE = 1.0 / 64.0;

// Set by the handlers and cleared by the polling code. Several signals between two polls count as
// one.
volatile std::sig_atomic_t quit_signal = 0;
volatile std::sig_atomic_t resize_signal = 0;

SCREEN* terminal = nullptr;
saved_stop_handlers old_stop;
struct sigaction old_winch {};
// An atexit registration cannot be withdrawn, so it is made once per process, however many views
// are opened.
bool at_exit_installed = false;

extern "C" void on_quit_signal(int) { quit_signal = 1; }
extern "C" void on_resize_signal(int) { resize_signal = 1; }

void give_back_terminal() {
    if (terminal == nullptr)
        return;
    flushinp(); // keys meant for the view do not land in the shell
    endwin();
    delscreen(terminal);
    terminal = nullptr;
    restore_stop_signals(old_stop);
    sigaction(SIGWINCH, &old_winch, nullptr);
    std::fflush(stdout);
}

// Covers a process that calls exit while a view is still open.
extern "C" void give_back_at_exit() { give_back_terminal(); }

// Writes one cell per byte and cuts at max_columns or the screen's edge. Control characters and
// bytes from 0x7F up become '?', so they cannot move the cursor or upset the column count.
void put_text(int row, int column, std::string_view text, int max_columns) {
    if (row < 0 || row >= LINES)
        return;
    int c = column;
    for (const char ch : text) {
        if (c >= max_columns || c >= COLS)
            break;
        // The cast through unsigned char keeps a negative char from spilling into the attribute
        // bits of the chtype.
        mvaddch(row, c, static_cast<chtype>(static_cast<unsigned char>(ch >= 0x20 && ch < 0x7F ? ch : '?')));
        ++c;
    }
}

// One station's console, as its terminal model shows it: the rows the layout
// keeps, from terminal row top on, at column left.
void draw_console(const station_record& s, const view_layout& layout, int left) {
    int y = layout.console_top;
    for (const int row : layout.console_rows) {
        if (y >= LINES)
            break;
        const std::string text = screen_row(s.screen, row);
        // Screen columns count from 1, string positions from 0. Cells past the end of the text are
        // still drawn, as spaces, because they may be in reverse video.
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
        ++y;
    }
}

// A row without text still counts as used when one of its cells is reversed, since that cell is
// visible.
bool row_blank(const station_record& s, int row) {
    if (!screen_row_trimmed(s.screen, row).empty())
        return false;
    for (int col = 1; col <= SCREEN_COLUMNS; ++col)
        if (cell_reverse(s.screen, row, col))
            return false;
    return true;
}

// Pieces follow one another without gaps. Advancing by the byte count is right because put_text
// draws one cell per byte.
void put_pieces(int row, const std::vector<view_piece>& pieces) {
    int x = 0;
    for (const view_piece& p : pieces) {
        if (p.reverse)
            attron(A_REVERSE);
        put_text(row, x, p.text, COLS);
        if (p.reverse)
            attroff(A_REVERSE);
        x += static_cast<int>(p.text.size());
    }
}

// What the run came to, in a few words for the final view.
std::string result_words(const run_record& record) {
    // The order matters: a pass ends the search, and a bench error is named ahead of a failed
    // check even when both are in the record.
    const int status = exit_status_of(record);
    if (status == EXIT_ALL_PASSED)
        return "every check passed";
    const std::string first = first_failure_text(record);
    if (status == EXIT_BENCH_ERROR)
        return "the bench could not finish the run: " + bench_error_of(record);
    return first.empty() ? "a check failed" : first;
}

} // namespace

live_view::live_view(double pace, bool keys_move_switches, bool wait)
    : speed(pace), switch_keys(keys_move_switches), wait_at_end(wait) {}

std::unique_ptr<live_view> live_view::open(double speed, bool switch_keys, bool wait_at_end, std::string& error) {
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
    if (error = why_the_view_cannot_draw(type); !error.empty())
        return nullptr;
    // The user's locale, so that line drawing comes out as the terminal
    // expects (UTF-8 or not).
    std::setlocale(LC_ALL, "");
    terminal = newterm(type, stdout, stdin);
    if (terminal == nullptr) {
        error = "the terminal type " + quote(type) + " is unknown";
        return nullptr;
    }
    set_term(terminal);
    if (std::getenv("ESCDELAY") == nullptr) // the user's own wins
        set_escdelay(ESC_WAIT_MS);
    cbreak(); // Ctrl-C still interrupts
    noecho();
    nodelay(stdscr, TRUE);
    keypad(stdscr, TRUE);
    curs_set(0);

    // Our own handlers, installed after ncurses has set up its own.
    quit_signal = 0;
    resize_signal = 0;
    catch_stop_signals(on_quit_signal, 0, old_stop);
    struct sigaction resize {};
    resize.sa_handler = on_resize_signal;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &old_winch);
    if (!at_exit_installed) {
        std::atexit(give_back_at_exit);
        at_exit_installed = true;
    }

    std::unique_ptr<live_view> view(new live_view(speed, switch_keys, wait_at_end));
    view->open_now = true;
    return view;
}

live_view::~live_view() { close(); }

// Safe to repeat: finished closes the view and the destructor calls this again. Once open_now is
// false, progress, poll_commands and finished return at once.
void live_view::close() {
    if (!open_now)
        return;
    open_now = false;
    current = nullptr;
    give_back_terminal();
}

void live_view::handle_resize() {
    // Cleared before the size is read, so that a further resize during the work sets the flag
    // again and is handled next time.
    resize_signal = 0;
    winsize size{};
    // The view's SIGWINCH handler replaced the one ncurses installs, so ncurses has to be told the
    // new size here. A failed query or a zero size leaves the old size in place.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    // Unlike erase, clear makes the next refresh repaint the whole terminal, whose contents after
    // a resize cannot be relied on.
    clear();
    force_draw = true;
}

// Starts a new pacing line at the time shown now, so the clock does not jump when the pace
// changes.
void live_view::set_pace(double pace) {
    const auto wall = wall_clock::now();
    // Must come before speed is assigned, because shown_now still has to count with the old pace.
    pace_from = shown_now(wall);
    pace_wall = wall;
    speed = pace;
    // Samples taken at the old pace would distort the achieved pace shown for the new one.
    meter.reset();
}

// Estimates the virtual time between ticks. At pace 2, a quarter of a wall second after pace_wall
// gives pace_from plus half a virtual second, held between last_now and last_now + LOOK_TICK.
// Without a pace there is nothing to estimate from, so the last tick's time stands.
vtime live_view::shown_now(wall_clock::time_point wall) const {
    if (speed <= 0)
        return last_now;
    const double paced = static_cast<double>(pace_from) +
                         std::chrono::duration<double>(wall - pace_wall).count() * speed * static_cast<double>(VT_S);
    // The session calls again at its next tick: never show past it.
    const vtime next_tick = last_now + LOOK_TICK;
    if (paced <= static_cast<double>(last_now))
        return last_now;
    return paced >= static_cast<double>(next_tick) ? next_tick : static_cast<vtime>(paced);
}

void live_view::progress(const run_record& record, vtime now, std::uint8_t switches_down) {
    if (!open_now)
        return;
    current = &record;
    if (switches_known && switches_down != last_switches) {
        for (int k = 1; k <= SWITCH_COUNT; ++k) {
            const auto bit = static_cast<std::uint8_t>(1u << (k - 1));
            if (((switches_down ^ last_switches) & bit) != 0)
                last_move = std::to_string(k) + ((switches_down & bit) != 0 ? " down" : " up") + " at " + view_time(now);
        }
        force_draw = true;
    }
    if (!switches_known)
        wanted_switches = switches_down;
    last_switches = switches_down;
    switches_known = true;
    last_now = now;
    const auto wall = wall_clock::now();
    meter.sample(seconds(wall), now);
    if (resize_signal != 0)
        handle_resize();
    if (!force_draw && wall - last_draw < DRAW_INTERVAL)
        return;
    link.scan(record.trace);
    draw(record, now, switches_down, false);
    last_draw = wall;
    force_draw = false;
}

void live_view::draw(const run_record& record, vtime now, std::uint8_t switches_down, bool ended) {
    erase();
    const std::size_t count = record.stations.size();
    if (count > 0 && shown_station >= static_cast<int>(count))
        shown_station = 0;

    // Which consoles stand where: side by side the slave on the left and the
    // station Tab picks on the right, otherwise the one Tab picks.
    blank_rows blank{};
    blank.fill(true);
    const view_layout probe = lay_out_view(COLS, LINES, count, blank);
    std::vector<const station_record*> shown;
    if (probe.form == view_form::side_by_side) {
        if (shown_station == 0)
            shown_station = 1;
        shown = {&record.stations[0], &record.stations[static_cast<std::size_t>(shown_station)]};
    } else if (count > 0) {
        shown = {&record.stations[static_cast<std::size_t>(shown_station)]};
    }
    for (int row = 1; row <= VIEW_CONSOLE_ROWS; ++row)
        for (const station_record* s : shown)
            blank[static_cast<std::size_t>(row - 1)] = blank[static_cast<std::size_t>(row - 1)] && row_blank(*s, row);
    const view_layout layout = lay_out_view(COLS, LINES, count, blank);

    if (layout.form == view_form::too_small) {
        int y = 0;
        for (const std::string& line : too_small_notice(COLS, LINES))
            put_text(y++, 0, line, COLS);
        ++y;
        if (ended)
            for (const std::string& line : ended_lines(now, result_words(record), COLS))
                put_text(y++, 0, line, COLS);
        else
            put_text(y, 0, status_line(now, meter.achieved(), speed, "", "", COLS), COLS);
        refresh();
        return;
    }

    // The title bar, when there is room for it.
    if (layout.title_row >= 0) {
        attron(A_REVERSE);
        mvhline(layout.title_row, 0, ' ', COLS);
        put_text(layout.title_row, 1, "testbench: " + visible(record.scenario), COLS);
        if (layout.form == view_form::side_by_side) {
            put_text(layout.title_row, SCREEN_COLUMNS - 8, " " + shown[0]->name + " ", COLS);
            put_text(layout.title_row, layout.second_left + SCREEN_COLUMNS - 9, " " + shown[1]->name + " ", COLS);
        } else if (!shown.empty()) {
            put_text(layout.title_row, SCREEN_COLUMNS - 9 - static_cast<int>(shown[0]->name.size()), " " + shown[0]->name + " ",
                     COLS);
        }
        attroff(A_REVERSE);
    }

    // The consoles.
    if (shown.empty())
        put_text(layout.console_top, 0, "(no station)", COLS);
    if (!shown.empty())
        draw_console(*shown[0], layout, 0);
    if (shown.size() > 1) {
        for (std::size_t k = 0; k < layout.console_rows.size(); ++k)
            mvaddch(layout.console_top + static_cast<int>(k), layout.second_left - 1, '|');
        draw_console(*shown[1], layout, layout.second_left);
    }

    // The switch panel, the status and the keys; at the end a result too long
    // for one line takes the panel's place.
    const std::vector<std::string> result = ended ? ended_lines(now, result_words(record), COLS) : std::vector<std::string>{};
    if (result.size() < 2)
        put_pieces(layout.panel_row, panel_line(switches_down, wanted_switches, switch_keys, last_move));
    if (ended) {
        int y = layout.status_row - static_cast<int>(result.size()) + 1;
        for (const std::string& line : result)
            put_text(y++, 0, line, COLS);
    } else {
        std::string check;
        if (const station_record* slave = find_station(record, "slave")) {
            const board_reading board = read_board(slave->screen);
            if (const row_verdict* r = row_under_test(board))
                check = std::string(r->label);
        }
        put_text(layout.status_row, 0, status_line(now, meter.achieved(), speed, check, link.last(), COLS), COLS);
    }
    std::string shown_name, next_name;
    if (count >= 2) {
        const std::size_t tab_target = static_cast<std::size_t>(shown_station) + 1 < count ? static_cast<std::size_t>(shown_station) + 1
                                                                                          : layout.form == view_form::side_by_side ? 1 : 0;
        if (layout.form == view_form::one_screen || count > 2) {
            shown_name = record.stations[static_cast<std::size_t>(shown_station)].name;
            next_name = record.stations[tab_target].name;
        }
    }
    attron(A_BOLD);
    put_text(layout.keys_row, 0, keys_line(switch_keys && !ended, shown_name, next_name, ended, COLS), COLS);
    attroff(A_BOLD);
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
    const auto wall = wall_clock::now();
    if (wall - last_key_poll < KEY_POLL_INTERVAL)
        return commands;
    last_key_poll = wall;
    for (int key = getch(); key != ERR; key = getch()) {
        if (key == KEY_RESIZE) {
            force_draw = true;
            continue;
        }
        const key_meaning meant = meaning_of_key(key, view_phase::running, switch_keys);
        view_command c;
        switch (meant.action) {
        case key_action::quit:
            c.what = view_command::kind::quit;
            break;
        case key_action::faster:
            // Past the fastest pace there is only as fast as possible.
            set_pace(speed <= 0 || speed >= FASTEST_PACE ? 0 : std::min(speed * 2, FASTEST_PACE));
            c.what = view_command::kind::set_speed;
            c.speed = speed;
            break;
        case key_action::slower: {
            // From as fast as possible, down to a pace below the one achieved.
            double slower = speed / 2;
            if (speed <= 0) {
                const double achieved = meter.achieved() < 0 ? FASTEST_PACE : meter.achieved();
                for (slower = FASTEST_PACE; slower > SLOWEST_PACE && slower >= achieved;)
                    slower /= 2;
            }
            set_pace(std::max(slower, SLOWEST_PACE));
            c.what = view_command::kind::set_speed;
            c.speed = speed;
            break;
        }
        case key_action::fastest:
            set_pace(0);
            c.what = view_command::kind::set_speed;
            c.speed = 0;
            break;
        case key_action::next_screen:
            ++shown_station;
            force_draw = true;
            continue;
        case key_action::move_switch: {
            // Each press turns the switch the other way from where the
            // presses so far have put it, whether or not the hand got there yet.
            const int k = meant.number;
            wanted_switches = static_cast<std::uint8_t>(wanted_switches ^ (1u << (k - 1)));
            const bool down = (wanted_switches & (1u << (k - 1))) != 0;
            c.what = view_command::kind::move_switch;
            c.move = {k, down};
            break;
        }
        case key_action::none:
        case key_action::leave:
            continue;
        }
        force_draw = true;
        commands.push_back(c);
    }
    // Between the session's ticks (a slow pace leaves them far apart), the
    // screens as they stand now and the clock moved on by the pace.
    if (current != nullptr && (force_draw || wall - last_draw >= DRAW_INTERVAL)) {
        const vtime now = shown_now(wall);
        meter.sample(seconds(wall), now);
        link.scan(current->trace);
        draw(*current, now, last_switches, false);
        last_draw = wall;
        force_draw = false;
    }
    return commands;
}

void live_view::wait_to_leave(const run_record& record) {
    timeout(END_KEY_WAIT_MS);
    // The session's own handlers stand while it tells the view it has
    // finished: Ctrl-C, SIGTERM and SIGHUP here are the view's, and leave it.
    saved_stop_handlers session_handlers;
    catch_stop_signals(on_quit_signal, 0, session_handlers);
    struct restore {
        const saved_stop_handlers& saved;
        ~restore() { restore_stop_signals(saved); }
    } restore_on_return{session_handlers};
    quit_signal = 0;
    for (;;) {
        if (quit_signal != 0)
            return;
        if (resize_signal != 0) {
            handle_resize();
            draw(record, record.duration, last_switches, true);
        }
        const int key = getch();
        if (key == ERR)
            continue;
        if (key == KEY_RESIZE) {
            draw(record, record.duration, last_switches, true);
            continue;
        }
        const key_meaning meant = meaning_of_key(key == KEY_ENTER ? VIEW_KEY_ENTER : key, view_phase::ended, switch_keys);
        if (meant.action == key_action::leave)
            return;
        if (meant.action == key_action::next_screen) {
            ++shown_station;
            draw(record, record.duration, last_switches, true);
        }
    }
}

void live_view::finished(const run_record& record) {
    if (!open_now)
        return;
    current = nullptr;
    link.scan(record.trace);
    // A user who quit has seen enough.
    const bool wait = wait_at_end && record.end != run_end::interrupted;
    if (wait)
        flushinp(); // keys typed before the final view shows do not count
    draw(record, record.duration, last_switches, wait);
    if (wait)
        wait_to_leave(record);
    close();
}
