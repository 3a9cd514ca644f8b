#include "station_machine/station_host.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "backplane/backplane.h"
#include "station_machine/host_gate.h"
#include "station_machine/host_template.h"
#include "station_machine/host_template_wire.h"
#include "station_machine/program_module.h"
#include "station_machine/station_machine.h"
#include "station_machine/station_world.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_ASAN 1
#endif
#endif
#ifdef KIT_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

using namespace sim;
namespace ctx = boost::context;

namespace {

const char* const HOST_NAME = "station_host";

// A program's stack. The sanitizers' frames are larger.
#ifdef KIT_ASAN
constexpr std::size_t STACK_BYTES = 8 * 1024 * 1024;
#else
constexpr std::size_t STACK_BYTES = 1024 * 1024;
#endif

// The address sanitizer follows the switches of stack (no-ops without it).
void switching(void** save, const void* bottom, std::size_t size) {
#ifdef KIT_ASAN
    __sanitizer_start_switch_fiber(save, bottom, size);
#else
    (void)save, (void)bottom, (void)size;
#endif
}
void switched(void* save, const void** bottom, std::size_t* size) {
#ifdef KIT_ASAN
    __sanitizer_finish_switch_fiber(save, bottom, size);
#else
    (void)save, (void)bottom, (void)size;
#endif
}

struct turn {
    std::unique_ptr<station_world> world;
    hosted_gate* gate = nullptr; // the world's, which says when this station may go
    program_module program;      // none for a card with no program
    std::string argv0;
    std::atomic<host_step>* hosting = nullptr; // in its part: what the host does for it, for the bench
    bool started = false;        // its fiber is under way
    ctx::fiber fiber;            // while another runs: where this one goes on
    const void* stack_bottom = nullptr;
    std::size_t stack_size = 0;
};

// A guarded stack whose extent the address sanitizer is told of.
struct noted_stack {
    ctx::protected_fixedsize_stack inner{STACK_BYTES};
    turn* owner;
    ctx::stack_context allocate() {
        ctx::stack_context sc = inner.allocate();
        owner->stack_bottom = static_cast<char*>(sc.sp) - sc.size;
        owner->stack_size = sc.size;
        return sc;
    }
    void deallocate(ctx::stack_context& sc) noexcept { inner.deallocate(sc); }
};

// The stations' fibers: the host's loop gives the thread to the station its
// gate says may go. A station that waits decides, on its own stack, who goes
// next, as the host's loop would: itself (no switch at all), or another that
// is under way (one switch, straight to it). Only to start a station, or when
// none may go, does it hand the thread back to the host's loop.
class host_turns final {
public:
    host_turns() : gate([this] { to_host(); }) {}

    std::vector<std::unique_ptr<turn>> turns;
    host_gate gate;

    // The station whose turn it is stops for good.
    [[noreturn]] void finish() {
        current->gate->finish();
        for (;;)
            to_host();
    }

    [[noreturn]] void run();

    turn* current = nullptr;

private:
    static constexpr int UNDECIDED = -2;

    void resume(turn& t);
    void to_host();
    // From the context kept in `mine` to `target` (a stack of that extent);
    // returns when another switches back, having kept the context it left.
    void switch_to(ctx::fiber& target, ctx::fiber& mine, const void* bottom, std::size_t size);
    // t's turn begins: it and the bench see it as the one that runs.
    void enter(turn& t) {
        current = &t;
        stdout = t.world->console();
        // Whatever ends the process from here on (a fault, an abort, an exit)
        // is this station's: the bench reads it here, even after the sanitizer's report.
        t.hosting->store(host_step::turn, std::memory_order_release);
    }
    void leave(turn& t) {
        t.hosting->store(host_step::none, std::memory_order_release);
        current = nullptr;
    }
    static void begin(turn& t);

    ctx::fiber host_loop;           // while a station runs: the host's loop
    ctx::fiber* leaving = nullptr;  // where the context that switches keeps itself
    int decided = UNDECIDED;        // what a station decided for the host's loop to do
    const void* host_stack_bottom = nullptr;
    std::size_t host_stack_size = 0;
};

host_turns* the_host = nullptr;

void host_turns::switch_to(ctx::fiber& target, ctx::fiber& mine, const void* bottom, std::size_t size) {
    leaving = &mine;
    void* save = nullptr;
    switching(&save, bottom, size);
    ctx::fiber back = std::move(target).resume();
    switched(save, nullptr, nullptr);
    *leaving = std::move(back);
}

void host_turns::resume(turn& t) {
    if (!t.started) {
        t.started = true;
        t.fiber = ctx::fiber(std::allocator_arg, noted_stack{{STACK_BYTES}, &t}, [this, &t](ctx::fiber&& host) {
            // Started from the host's loop only: what it came from is the host's stack.
            switched(nullptr, &host_stack_bottom, &host_stack_size);
            *leaving = std::move(host);
            begin(t);
            return std::move(host_loop); // never reached: a station's run ends in finish()
        });
    }
    enter(t);
    switch_to(t.fiber, host_loop, t.stack_bottom, t.stack_size);
}

void host_turns::to_host() {
    turn& me = *current;
    leave(me);
    const int next = gate.next();
    if (next >= 0) {
        turn& t = *turns[static_cast<std::size_t>(next)];
        if (&t == &me) {
            enter(me);
            return;
        }
        if (t.started) {
            enter(t);
            switch_to(t.fiber, me.fiber, t.stack_bottom, t.stack_size);
            return;
        }
    }
    decided = next;
    switch_to(host_loop, me.fiber, host_stack_bottom, host_stack_size);
}

void host_turns::begin(turn& t) {
    station_world& w = *t.world;
    w.running();
    if (t.program.main == nullptr)
        w.idle();
    char* argv[] = {t.argv0.data(), nullptr};
    t.program.main(1, argv);
    w.returned();
}

void host_turns::run() {
    for (;;) {
        const int next = decided != UNDECIDED ? std::exchange(decided, UNDECIDED) : gate.next();
        if (next >= 0) {
            resume(*turns[static_cast<std::size_t>(next)]);
            continue;
        }
        // Nobody here can go: wait for whoever outside holds a station back.
        if (!gate.block()) {
            for (;;)
                pause(); // every station has ended: the bench ends the run
        }
    }
}

#ifndef KIT_ASAN
// A fault signal: the station whose turn it was crashed. It tells the bench,
// then the signal takes the process as it would have without the handler.
// Outside a turn (a module loading) the station's part already says whose
// step it was.
void on_fault(int sig) {
    if (the_host != nullptr && the_host->current != nullptr) {
        const char* what = sigdescr_np(sig);
        char reason[BP_REASON_BYTES];
        std::snprintf(reason, sizeof reason, "signal %d (%s)", sig, what != nullptr ? what : "?");
        the_host->current->world->port().crashed(reason);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#endif

void catch_faults() {
#ifndef KIT_ASAN
    static std::vector<char> alternate(64 * 1024);
    stack_t ss{};
    ss.ss_sp = alternate.data();
    ss.ss_size = alternate.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = on_fault;
    sa.sa_flags = static_cast<int>(SA_ONSTACK | SA_RESETHAND);
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
#endif
    // Under the address sanitizer its own report of the fault is worth more.
}

[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", HOST_NAME, why.c_str());
    std::exit(STATION_NO_BENCH_STATUS);
}

// The programs' modules lie beside the path the bench started this process
// by (which may be a link into another directory); the bench gives the whole
// path.
std::string module_directory(int argc, char** argv) {
    const std::string started = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    const std::size_t slash = started.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : started.substr(0, slash);
}

} // namespace

namespace {

// Every station of the run whose slot holds this process's id, each with
// its module: from the shelf when a template loaded it, else loaded here
// (and the template told, when there is one).
[[noreturn]] void host_stations(const std::string& dir, const module_shelf& shelf, int lesson_fd) {
    auto host = std::make_unique<host_turns>();
    the_host = host.get();
    std::string why;
    // Once one station is attached the backplane says how many there are:
    // none past them is looked for (each look maps the bench's part).
    std::uint32_t last = BACKPLANE_MAX_STATIONS;
    for (std::uint32_t s = 1; s <= last; ++s) {
        std::string not_this;
        std::unique_ptr<backplane> bp = backplane::attach(BACKPLANE_FD, s, not_this);
        if (!bp)
            continue;
        last = std::min(last, bp->stations());
        auto t = std::make_unique<turn>();
        const bp_station_config& config = std::as_const(*bp).slot(s).config;
        t->argv0 = std::string(config.program, strnlen(config.program, BP_NAME_BYTES));
        const std::string program = t->argv0.empty() ? "card_station" : t->argv0;
        // A module's constructors and its installation run its code: said before.
        t->hosting = &bp->own_status().hosting;
        t->hosting->store(host_step::loading, std::memory_order_release);
        const std::string station = std::string(config.name, strnlen(config.name, BP_NAME_BYTES));
        if (!t->argv0.empty()) {
            if (const program_module* ready = shelved(shelf, s, t->argv0)) {
                t->program = *ready;
            } else {
                if (!program_module_load(dir, t->argv0, station, t->program, why))
                    give_up(why);
                host_template_lesson(lesson_fd, s, t->argv0, station);
            }
        }
        host_turns* h = host.get();
        t->world = std::make_unique<station_world>(std::move(bp), program, HOST_CONSOLE_FD + static_cast<int>(s) - 1,
                                                   [h] { h->finish(); }, &h->gate);
        t->gate = t->world->turn_gate();
        if (!t->world->failed().empty() && !t->world->failure_reported())
            give_up(t->world->failed());
        if (t->program.install != nullptr) {
            t->program.install(&t->world->machine());
            t->world->set_handler_entry(t->program.enter_handler);
        }
        if (!t->world->failed().empty() && t->gate != nullptr)
            t->gate->finish(); // it has told the bench
        t->hosting->store(host_step::none, std::memory_order_release);
        host->turns.push_back(std::move(t));
    }
    if (lesson_fd >= 0)
        close(lesson_fd);
    if (host->turns.empty()) {
        std::string e;
        backplane::attach(BACKPLANE_FD, e);
        give_up("this program runs on the virtual test bench (start it with testbench): " +
                (e.empty() ? std::string("the backplane has no slot for this process") : e));
    }
    host->gate.all_joined();
    host->run();
}

} // namespace

void station_host_run(int argc, char** argv) {
    catch_faults(); // before any module's code runs
    const std::string dir = module_directory(argc, argv);
    module_shelf shelf;
    int lesson_fd = -1;
    if (argc > 1 && std::strcmp(argv[1], HOST_TEMPLATE_ARG) == 0)
        host_template_serve(dir, shelf, lesson_fd); // returns in a run's process
    host_stations(dir, shelf, lesson_fd);
}
