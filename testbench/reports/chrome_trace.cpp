// Writing a session's timeline as Trace Event Format JSON.
#include "testbench/reports/chrome_trace.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "testbench/reports/reports.h"
#include "testbench/reports/session_timeline.h"

using namespace sim;
using json = nlohmann::ordered_json;

namespace {

// Threads of a station, in the order a viewer lists them; devices not named
// here come after, in the order they first appear.
constexpr std::array<std::pair<const char*, const char*>, 8> THREADS{{
    {"checks", "checks"},
    {"network", "network"},
    {"sio", "cable (SIO)"},
    {"card", "card"},
    {"pic", "8259"},
    {"cpu", "cpu"},
    {"switches", "switches"},
    {"bench", "operator"},
}};

// The division is done in double, so an instant between two whole microseconds keeps its fraction.
double micros(vtime t) { return static_cast<double>(t) / static_cast<double>(VT_US); }

// Hands out thread numbers per lane and remembers which were used. name_threads() describes only
// those, so it has to run after the last call of tid().
class thread_table {
public:
    // A device listed in THREADS gets its position there plus one in every lane, so "checks" is 1
    // and "bench" is 8. Others are numbered from 9 in the order they first appear in that lane.
    int tid(std::size_t lane, const std::string& device) {
        auto& threads = lanes[lane];
        for (std::size_t i = 0; i < THREADS.size(); ++i)
            if (device == THREADS[i].first) {
                // Records that the lane uses this thread; emplace leaves an entry that is already
                // there alone.
                threads.emplace(device, static_cast<int>(i + 1));
                return static_cast<int>(i + 1);
            }
        const auto it = threads.find(device);
        if (it != threads.end())
            return it->second;
        // extra[lane] starts at zero when first touched, so a lane's first unlisted device gets 8
        // + 1 + 0 = 9 and its next one 10.
        const int next = static_cast<int>(THREADS.size() + 1 + extra[lane]++);
        threads.emplace(device, next);
        return next;
    }
    // Metadata naming every thread used, lane by lane.
    void name_threads(json& events) const {
        for (const auto& [lane, threads] : lanes)
            for (const auto& [device, tid] : threads) {
                // A device that is not in THREADS is shown under its own name.
                std::string name = device;
                for (const auto& [d, shown] : THREADS)
                    if (device == d)
                        name = shown;
                events.push_back({{"ph", "M"}, {"name", "thread_name"}, {"pid", lane + 1}, {"tid", tid}, {"args", {{"name", name}}}});
                // The thread number doubles as the sort index, which puts the listed devices in
                // table order ahead of the others.
                events.push_back(
                    {{"ph", "M"}, {"name", "thread_sort_index"}, {"pid", lane + 1}, {"tid", tid}, {"args", {{"sort_index", tid}}}});
            }
    }

private:
    std::map<std::size_t, std::map<std::string, int>> lanes;
    std::map<std::size_t, std::size_t> extra;
};

// Any category other than "frame" is placed on the cable's thread.
const char* device_of_arrow(const timeline_arrow& a) { return a.category == "frame" ? "network" : "sio"; }

} // namespace

// Timed events are built first, because building them is what fills the thread table; they are
// then sorted and written after the metadata. A process id is the lane index plus one throughout,
// so lane 0 is process 1.
std::string chrome_trace(const run_record& record) {
    const session_timeline t = build_timeline(record);
    thread_table threads;

    // Events with their instant, sorted at the end so that a viewer reads
    // them in time order; ties keep the order they were made in.
    std::vector<std::pair<vtime, json>> timed;
    for (const timeline_band& b : t.bands)
        timed.emplace_back(b.start, json{{"ph", "X"},
                                         {"name", b.label},
                                         {"cat", "check"},
                                         {"pid", 1},
                                         {"tid", threads.tid(0, "checks")},
                                         {"ts", micros(b.start)},
                                         {"dur", micros(b.end - b.start)},
                                         {"args", {{"row", b.row}, {"verdict", verdict_text(b.result)}, {"cell", b.cell}}}});
    // A frame or a character: an instant where it was sent and one where it
    // arrived (threads hold only instants and the checks, so nothing on a
    // thread can overlap), and its flight as an async slice, which may.
    for (std::size_t k = 0; k < t.arrows.size(); ++k) {
        const timeline_arrow& a = t.arrows[k];
        // An empty outcome means nobody received it. The lane a.to is then not looked up, and "to"
        // stays an empty string.
        const bool answered = !a.outcome.empty();
        json args = {{"from", t.lanes[a.from]}, {"to", answered ? t.lanes[a.to] : std::string()},
                     {"outcome", answered ? a.outcome : std::string("received by nobody")}};
        if (!a.arrived_as.empty())
            args["arrived_as"] = a.arrived_as;
        timed.emplace_back(a.sent, json{{"ph", "i"},
                                        {"s", "t"},
                                        {"name", a.text + " sent"},
                                        {"cat", a.category},
                                        {"pid", a.from + 1},
                                        {"tid", threads.tid(a.from, device_of_arrow(a))},
                                        {"ts", micros(a.sent)},
                                        {"args", args}});
        // Without a receiver there is no arrival instant and nothing to end a flight with, so only
        // the sent event is written.
        if (!answered)
            continue;
        // When it arrived as something else, the name gives both: a text of "A" that arrived as
        // "B" with outcome "ok" reads "B (sent as A) ok".
        timed.emplace_back(a.received, json{{"ph", "i"},
                                            {"s", "t"},
                                            {"name", (a.arrived_as.empty() ? a.text : a.arrived_as + " (sent as " + a.text + ")") +
                                                         " " + a.outcome},
                                            {"cat", a.category},
                                            {"pid", a.to + 1},
                                            {"tid", threads.tid(a.to, device_of_arrow(a))},
                                            {"ts", micros(a.received)},
                                            {"args", args}});
        const std::string flight = a.category == "frame" ? "frames in flight" : "characters in flight";
        // Begin and end of a flight are paired by category and id, so both use the same ones; k +
        // 1 is unique to the arrow, which keeps overlapping flights of equal text apart.
        timed.emplace_back(a.sent, json{{"ph", "b"},
                                        {"name", a.text},
                                        {"cat", flight},
                                        {"id", k + 1},
                                        {"pid", a.from + 1},
                                        {"tid", threads.tid(a.from, device_of_arrow(a))},
                                        {"ts", micros(a.sent)},
                                        {"args", args}});
        // The end carries the receiving instant but stays on the sender's process and thread,
        // where the slice began.
        timed.emplace_back(a.received, json{{"ph", "e"},
                                            {"name", a.text},
                                            {"cat", flight},
                                            {"id", k + 1},
                                            {"pid", a.from + 1},
                                            {"tid", threads.tid(a.from, device_of_arrow(a))},
                                            {"ts", micros(a.received)}});
    }
    for (const timeline_mark& m : t.marks)
        timed.emplace_back(m.at, json{{"ph", "i"},
                                      {"s", "t"},
                                      {"name", m.text},
                                      {"cat", m.category},
                                      {"pid", m.lane + 1},
                                      {"tid", threads.tid(m.lane, m.device)},
                                      {"ts", micros(m.at)},
                                      {"args", {{"device", m.device}, {"address", m.address}, {"value", m.value}}}});
    // Only the instants are compared. Stability matters for a flight received at the instant it
    // was sent: its begin was added before its end and has to stay ahead of it.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Metadata goes in ahead of the sorted events and takes no part in the sort, as it has no
    // instant. Each lane gets its process name and position here, even one without events.
    json events = json::array();
    for (std::size_t lane = 0; lane < t.lanes.size(); ++lane) {
        events.push_back({{"ph", "M"}, {"name", "process_name"}, {"pid", lane + 1}, {"tid", 0}, {"args", {{"name", t.lanes[lane]}}}});
        events.push_back(
            {{"ph", "M"}, {"name", "process_sort_index"}, {"pid", lane + 1}, {"tid", 0}, {"args", {{"sort_index", lane + 1}}}});
    }
    // By now every tid() call has been made, so no thread in use is left without a name.
    threads.name_threads(events);
    for (auto& [at, e] : timed)
        events.push_back(std::move(e));

    // One event a line, so that the file reads and diffs well as text.
    auto dumped = [](const json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
    const json other = {{"scenario", record.scenario},
                        {"end", run_end_name(record.end)},
                        {"exit_status", exit_status_of(record)},
                        {"virtual_time_us", record.duration / VT_US},
                        {"trace_sha256", trace_sha256(record)},
                        {"error", bench_error_of(record)}};
    // The outer object is put together by hand because dump() would give either one long line or
    // one spread over many lines per event.
    std::string out = "{\"displayTimeUnit\":\"ms\",\n\"otherData\":" + dumped(other) + ",\n\"traceEvents\":[\n";
    // JSON allows no trailing comma, so the last event is followed by a line break alone.
    for (std::size_t i = 0; i < events.size(); ++i)
        out += dumped(events[i]) + (i + 1 < events.size() ? ",\n" : "\n");
    return out + "]}\n";
}
