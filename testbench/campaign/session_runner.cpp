// A campaign's scenario run as a session of the bench, at full speed, with
// the operator its scenario names.
#include "testbench/campaign/worker_pool.h"

#include "testbench/operators/operators.h"
#include "testbench/session/host_templates.h"
#include "testbench/session/session.h"

scenario_runner session_runner(std::string station_dir) {
    return [dir = std::move(station_dir)](const scenario& s) {
        // A worker runs one session after another: its hosts come from a template.
        use_host_templates(true);
        std::unique_ptr<bench_operator> op = make_operator(s.op);
        session_options options;
        options.speed = 0;
        options.station_dir = dir;
        return observe(run_session(s, *op, nullptr, options));
    };
}
