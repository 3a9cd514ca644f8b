#pragma once
// What a campaign's bench and a station_host template say to each other.
//
// A template is a station_host started with HOST_TEMPLATE_ARG: it has its
// fault handling in place and the programs' modules loaded, but no run. For
// each run the bench sends it one request on the socket at HOST_TEMPLATE_FD
// (a sequenced-packet socket): the descriptors of the run, passed with the
// request, and where each goes in the run's process. The template forks a
// process for the run as the bench's own child, so that the bench waits for
// it, kills it and reads how it ended as it does a station_host it started
// itself, and answers with its process id. That process waits for one byte on
// HOST_GO_FD, which the bench writes once the process id stands in the run's
// slots, and then runs the run's stations as a station_host does. A fork of
// the template holds the modules' data as they were when loaded, never as a
// run left them, so each run starts with its programs' variables pristine.
//
// Header only: the bench includes it without the station machine.
#include <cstdint>

#include "backplane/bp_parts.h"

inline constexpr const char* HOST_TEMPLATE_ARG = "--template";
// Above every place a run's descriptors go (backplane parts, consoles).
inline constexpr int HOST_TEMPLATE_FD = 40;
inline constexpr int HOST_GO_FD = 41;
static_assert(HOST_TEMPLATE_FD > HOST_CONSOLE_FD + static_cast<int>(BACKPLANE_MAX_STATIONS));

// Standard error, the go pipe, every part and every console.
inline constexpr std::uint32_t HOST_FORK_MAX_FDS = 2 + 2 * BACKPLANE_MAX_PARTICIPANTS;

struct host_fork_request {
    std::uint32_t count = 0; // descriptors passed with it, in order
    std::int32_t to[HOST_FORK_MAX_FDS] = {};
};

struct host_fork_reply {
    std::int32_t pid = -1;  // the run's process; -1 when it could not fork
    std::int32_t error = 0; // errno of the fork that failed
};
