#pragma once
// Station hosts forked from a template (station_machine/host_template_wire.h)
// instead of started anew, for a process that runs many sessions one after
// another: a campaign's worker. A template is started the first time a run
// of this process needs station_host at a path, and lives until
// end_host_templates() or this process's end (it dies with it). A template
// that fails (it ended, or did not answer in time) is ended and not asked
// again: the runs start their hosts anew, as a single session always does.
#include <string>
#include <sys/types.h>
#include <vector>

// Whether this process's station hosts come from templates (off until asked).
void use_host_templates(bool on);
bool host_templates_on();

// A host process for a run, from the template of the station_host at path:
// fds[i] at places[i] in it. True with its process id in pid and, in go, the
// socket on which the caller sends one byte (MSG_NOSIGNAL) once pid stands
// in the run's slots, then closes it. False when no template could do it.
bool host_template_fork(const std::string& path, const std::vector<int>& fds, const std::vector<int>& places,
                        pid_t& pid, int& go);

// Ends and reaps every template of this process.
void end_host_templates();
