#pragma once
// A process that runs every station of a run whose slot holds its process
// id, all on one thread: each station's program (a module, program_module.h)
// on a fiber of its own, the stations taking turns. A station runs until it
// would pass its horizon; then the next station that can go runs, and only
// when none can does the process wait on the backplane, for whoever outside
// it holds them back (the bench). Handing over is a switch of stacks, not of
// processes, so stations in step cost little more than each alone.
//
// What each station does does not depend on whose turn it is: the horizon
// decides what may run, as between processes, and every station keeps its
// own clock, rings and console, so every trace is the one it would be in
// processes of their own.
//
// A crash of the process (a fault signal) is told to the bench as a crash of
// the station whose turn it was; the bench then reports it and its reports
// stand. Before each turn, and before loading a station's module and
// installing its machine, the host says so in that station's part, so that
// whatever ends the process there (a fault, an abort, an exit, the address
// sanitizer's report) is that station's. Its fault handling is in place
// before any module is loaded. The programs' modules lie beside the path the bench started it by.
//
// Started with HOST_TEMPLATE_ARG it is a template instead (host_template.h):
// it loads the modules and forks a process like the above for each run the
// bench asks it for.
[[noreturn]] void station_host_run(int argc, char** argv);
