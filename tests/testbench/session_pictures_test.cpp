// A session's pictures from a small hand-made run: the timeline (which
// record becomes which arrow, mark and band), the Trace Event file, and the
// HTML page, whose texts come from the stations and the user and must not
// break out of the page.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testbench/reports/chrome_trace.h"
#include "testbench/reports/html_page.h"
#include "testbench/reports/html_session.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/session_timeline.h"
#include "tests/testbench/trace_records.h"

using namespace sim;

namespace {

// Console chunks are timed in MS and trace records in US, while the expected texts are all in
// microseconds: a cell written at 5 * MS shows up as 5000us.
constexpr vtime MS = VT_MS;
constexpr vtime US = VT_US;

// The console bytes that put text at a row and column.
std::string at(int row, int column, const std::string& text) {
    // ESC Y takes the row and column as one byte each, offset so that 1 becomes a space (32). Row
    // 5, column 1 is therefore sent as '$' (36) and a space.
    return std::string("\x1bY") + static_cast<char>(31 + row) + static_cast<char>(31 + column) + text;
}
// ESC K erases the rest of the line after the text. Without it a shorter status would leave the
// tail of a longer one: "passed" over " testing ...." would read "passedng ....".
std::string cell(int row, const std::string& text) { return at(row, STATUS_COLUMN, text + "\x1bK"); }

std::string board_labels() {
    // The literal is split before the E because E is a hex digit: written in one piece, "\x1bE"
    // would be read as a single, longer hex escape. The x after the second escape is no hex digit,
    // so that one needs no split.
    std::string bytes = "\x1b" "E\x1bx5";
    for (const board_row_spec& r : BOARD_ROWS)
        bytes += at(r.row, 1, std::string(r.label)) + cell(r.row, "not done");
    return bytes;
}

// Builds a station whose screen is what its own console stream draws, so the two views of it
// agree. A test that adds a chunk later has to feed the screen as well.
station_record station(const std::string& name, std::vector<console_chunk> chunks) {
    station_record s;
    s.name = name;
    s.console = std::move(chunks);
    // The loop reads s.console because chunks has been moved from by now.
    for (const console_chunk& c : s.console)
        s.screen.feed(c.bytes);
    return s;
}

// Row 4 comes straight to its verdict, row 5 passes, row 6 fails (in
// reverse video, as the slave writes it), row 7 is still under test at the
// end; frames and characters go both ways, some never arrive.
run_record small_run() {
    run_record r;
    r.scenario = "small";
    // The end of the run also closes a check that has no verdict yet: row 7, under test since 10
    // ms, gets a band up to 20000us.
    r.duration = 20 * MS;
    r.end = run_end::slave_halted;
    // The chunk at 5 ms holds both the verdict of row 5 and the start of row 6, so one band ends
    // at the very instant the next begins.
    r.stations.push_back(station("slave", {{0, board_labels()},
                                           {1 * MS, cell(4, "completed")},
                                           {2 * MS, cell(5, " testing ....")},
                                           {5 * MS, cell(5, "passed") + cell(6, " testing ....")},
                                           {9 * MS, cell(6, "\x1bp***  failed  ***\x1bq")},
                                           {10 * MS, cell(7, " testing ....")}}));
    r.stations.push_back(station("master", {{0, "\x1b" "E" + at(10, 38, "\x1bpIDLE\x1bq")}}));
    // A braced list is evaluated from left to right, so the fifteen records below are numbered 0
    // to 14 in the order they are written.
    std::uint64_t seq = 0;
    using k = trace_kind;
    using d = trace_device;
    // The two addresses are the sender and the destination, shown as "63 -> 1" in the expected
    // texts. The sent and the received record of one frame share these arguments, which is what
    // makes them two ends of the same frame.
    const trace_args poll_to_1 = frame_args(net_frame::kind::poll, 63, 1);
    const trace_args message_to_1 = frame_args(net_frame::kind::message, 63, 1);
    // The second number of a record is its source: 0 is the bench, 1 the slave and 2 the master,
    // one more than the index in r.stations. Each character that arrives does so 1094us after it
    // was sent: 1000 to 2094, 3400 to 4494, 5000 to 6094. So the 0x33 received at 4494us belongs
    // to the 0x32 sent at 3400us, and the 0x31 of 2200us has no arrival.
    r.trace = {
        traced(50 * US, 0, seq++, d::bench, k::operator_switch_up, 1, 0),
        traced(100 * US, 1, seq++, d::network, k::frame_sent, 1, 0, poll_to_1),
        traced(200 * US, 2, seq++, d::network, k::frame_received, 63, 0, poll_to_1),
        traced(300 * US, 1, seq++, d::network, k::frame_sent, 1, 5, message_to_1),
        traced(400 * US, 1, seq++, d::network, k::frame_sent, 1, 5, message_to_1),
        traced(500 * US, 2, seq++, d::network, k::frame_received, 63, 5, message_to_1),
        traced(600 * US, 1, seq++, d::network, k::frame_sent, 5, 0, frame_args(net_frame::kind::poll, 63, 5)),
        traced(700 * US, 1, seq++, d::card, k::card_irq_rises, 0, 1),
        traced(1000 * US, 1, seq++, d::sio, k::sio_sent, 0x60, 0x58),
        traced(2094 * US, 2, seq++, d::sio, k::sio_received, 0x60, 0x58),
        traced(2200 * US, 1, seq++, d::sio, k::sio_sent, 0x60, 0x31),
        traced(3400 * US, 1, seq++, d::sio, k::sio_sent, 0x60, 0x32),
        traced(4494 * US, 2, seq++, d::sio, k::sio_received, 0x60, 0x33),
        traced(5000 * US, 2, seq++, d::sio, k::sio_sent, 0x60, 0x0D),
        traced(6094 * US, 1, seq++, d::sio, k::sio_overrun, 0x60, 0x0D),
    };
    return r;
}

// The division drops any fraction of a microsecond; the times of the small run are whole
// microseconds, so nothing is lost here.
std::string us(vtime t) { return std::to_string(t / US) + "us"; }

// Turns each arrow and mark into one line of text and compares whole lists, so a missing, extra,
// misplaced or wrongly paired item fails with readable lines on both sides.
TEST(session_timeline, pairs_what_was_sent_with_what_arrived) {
    const run_record r = small_run();
    const session_timeline t = build_timeline(r);
    std::vector<std::string> arrows;
    for (const timeline_arrow& a : t.arrows) {
        // arrived_as is filled only if the character changed on its way: 0x32 that came as 0x33
        // shows both, 0x58 that came as itself shows one.
        std::string line = a.category + " " + a.text + (a.arrived_as.empty() ? "" : " came as " + a.arrived_as) + ": " +
                           t.lanes[a.from] + " " + us(a.sent);
        // An empty outcome means that nothing arrived. The receiving lane and time are left out of
        // the line then, so the test asks nothing of them.
        line += a.outcome.empty() ? " never arrived" : " -> " + t.lanes[a.to] + " " + us(a.received) + " " + a.outcome;
        arrows.push_back(line);
    }
    // The arrows stand in order of sending, frames and characters in one list. The message sent at
    // 300us and again at 400us has a single arrival at 500us, which goes to the later try.
    const std::vector<std::string> expected = {
        "frame poll 63 -> 1: slave 100us -> master 200us received",
        "frame message 63 -> 1: slave 300us never arrived", // the first try; the retry got there
        "frame message 63 -> 1: slave 400us -> master 500us received",
        "frame poll 63 -> 5: slave 600us never arrived",
        "link 0x58 'X': slave 1000us -> master 2094us received",
        "link 0x31 '1': slave 2200us never arrived", // dropped on the cable
        "link 0x32 '2' came as 0x33 '3': slave 3400us -> master 4494us received",
        "link 0x0D: master 5000us -> slave 6094us received: overrun",
    };
    EXPECT_EQ(arrows, expected);
    std::vector<std::string> marks;
    for (const timeline_mark& m : t.marks)
        marks.push_back(t.lanes[m.lane] + " " + us(m.at) + " " + m.device + " " + m.category + ": " + m.text);
    // Only records that are neither a frame nor a character become marks. The bench has no lane of
    // its own: its switch move is drawn on the slave's lane.
    const std::vector<std::string> expected_marks = {"slave 50us bench switches: operator moves switch 1 up",
                                                     "slave 700us card irq: IRQ rises"};
    EXPECT_EQ(marks, expected_marks);
    EXPECT_EQ(t.lanes, (std::vector<std::string>{"slave", "master"}));
}

// One variation of the small run: how it ends, what the slave writes after the usual console, and
// the bands and failing row that should come out.
struct band_case {
    const char* name;
    run_end end;
    std::vector<console_chunk> more; // after the small run's console
    std::vector<std::string> bands;
    int failing_row; // 0: none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. It makes a failure name the case instead of dumping the bytes of the struct.
void PrintTo(const band_case& c, std::ostream* os) { *os << c.name; }

class check_bands_of : public testing::TestWithParam<band_case> {};

TEST_P(check_bands_of, run_from_testing_to_the_verdict) {
    const band_case& c = GetParam();
    run_record r = small_run();
    r.end = c.end;
    // The chunk goes both to the stream and to the screen of the slave, station 0, to keep the two
    // in agreement as station() left them.
    for (const console_chunk& k : c.more) {
        r.stations[0].console.push_back(k);
        r.stations[0].screen.feed(k.bytes);
    }
    const session_timeline t = build_timeline(r);
    std::vector<std::string> bands;
    for (const timeline_band& b : t.bands)
        bands.push_back("row " + std::to_string(b.row) + " " + verdict_text(b.result) + " " + us(b.start) + " to " + us(b.end));
    EXPECT_EQ(bands, c.bands);
    // failing_band is an index into the bands, negative when there is none, while the table gives
    // a board row. In the first case the band of row 6 has index 2, and 2 is turned into 6 here.
    const int failing = t.failing_band >= 0 ? t.bands[static_cast<std::size_t>(t.failing_band)].row : 0;
    EXPECT_EQ(failing, c.failing_row);
}

// Row 4 never shows as testing, so its band starts at 0us. In the second case row 9 also goes
// straight to "passed", at 14 ms, and its band starts at 12000us, where row 7 ended. In the first
// case row 6 is the failing one although row 7 is still under test: a failed verdict counts before
// an unfinished check.
const band_case BAND_CASES[] = {
    {"failed_row_is_the_failing_one", run_end::slave_halted, {},
     {"row 4 passed 0us to 1000us", "row 5 passed 2000us to 5000us", "row 6 failed 5000us to 9000us",
      "row 7 testing 10000us to 20000us"},
     6},
    {"straight_to_a_verdict_starts_where_the_last_ended", run_end::slave_halted,
     {{12 * MS, cell(7, "passed")}, {14 * MS, cell(9, "passed")}},
     {"row 4 passed 0us to 1000us", "row 5 passed 2000us to 5000us", "row 6 failed 5000us to 9000us",
      "row 7 passed 10000us to 12000us", "row 9 passed 12000us to 14000us"},
     6},
};

// The case name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(runs, check_bands_of, testing::ValuesIn(BAND_CASES),
                         [](const testing::TestParamInfo<band_case>& row) { return std::string(row.param.name); });

// With no failed row on the board, the row still under test when the run stops is the one to point
// at.
TEST(check_bands, a_run_stuck_in_a_row_marks_that_row) {
    run_record r = small_run();
    // Replaces the slave's whole console, and with it the failure in row 6. Two bands are left:
    // row 4 at index 0 and row 5 at index 1.
    r.stations[0] = station("slave", {{0, board_labels()}, {1 * MS, cell(4, "completed")}, {2 * MS, cell(5, " testing ....")}});
    r.end = run_end::virtual_bound;
    const session_timeline t = build_timeline(r);
    // An assertion that stops the test, since the lines below read the band at index 1.
    ASSERT_EQ(t.failing_band, 1);
    EXPECT_EQ(t.bands[1].row, 5);
    EXPECT_EQ(t.bands[1].result, verdict::testing);
    EXPECT_EQ(t.bands[1].end, r.duration);
}

// ---- the Trace Event file --------------------------------------------------------

TEST(chrome_trace, has_every_record_on_its_station_and_device) {
    // Reads the file back as a viewer would: names come from the metadata events, and every other
    // event becomes one line with its phase, station, device, name and time.
    const run_record r = small_run();
    const nlohmann::json doc = nlohmann::json::parse(chrome_trace(r));
    ASSERT_TRUE(doc.contains("traceEvents"));
    // Both maps are filled while the events are read, so a process or thread must be named before
    // the first event that uses it. Otherwise the lookup yields an empty name and the line does
    // not match.
    std::map<int, std::string> process;
    std::map<std::pair<int, int>, std::string> thread;
    std::vector<std::string> seen;
    for (const nlohmann::json& e : doc["traceEvents"]) {
        ASSERT_TRUE(e.contains("ph") && e.contains("pid") && e.contains("tid")) << e.dump();
        const std::string ph = e["ph"];
        if (ph == "M") {
            if (e["name"] == "process_name")
                process[e["pid"]] = e["args"]["name"];
            if (e["name"] == "thread_name")
                thread[{e["pid"], e["tid"]}] = e["args"]["name"];
            // Metadata events carry no moment in the run, so they are left out before the
            // timestamp is asked for.
            continue;
        }
        ASSERT_TRUE(e["ts"].is_number()) << e.dump();
        // Timestamps in this format are microseconds, and to_string prints a double with six
        // decimals: a record at 50 * US gives "@50.000000".
        std::string line = ph + " " + process[e["pid"]] + "/" + thread[{e["pid"], e["tid"]}] + " " + e["name"].get<std::string>() +
                           " @" + std::to_string(e["ts"].get<double>());
        // Only a complete event, phase X, has a duration of its own. The flight of a frame or
        // character is a pair of events instead, b at the sending and e at the arrival.
        if (ph == "X")
            line += " for " + std::to_string(e["dur"].get<double>());
        seen.push_back(line);
    }
    // The events are in order of time. Both ends of a flight stand on the sender's track, even
    // though the arrival itself is an instant on the receiver's. What never arrived has its "sent"
    // instant alone, as at 300, 600 and 2200. A changed character keeps its sent text on the
    // flight, and the received instant tells both values.
    const std::vector<std::string> expected = {
        "X slave/checks Program initialisation @0.000000 for 1000.000000",
        "i slave/operator operator moves switch 1 up @50.000000",
        "i slave/network poll 63 -> 1 sent @100.000000",
        "b slave/network poll 63 -> 1 @100.000000",
        "i master/network poll 63 -> 1 received @200.000000",
        "e slave/network poll 63 -> 1 @200.000000",
        "i slave/network message 63 -> 1 sent @300.000000", // no flight: it never came
        "i slave/network message 63 -> 1 sent @400.000000",
        "b slave/network message 63 -> 1 @400.000000",
        "i master/network message 63 -> 1 received @500.000000",
        "e slave/network message 63 -> 1 @500.000000",
        "i slave/network poll 63 -> 5 sent @600.000000",
        "i slave/card IRQ rises @700.000000",
        "i slave/cable (SIO) 0x58 'X' sent @1000.000000",
        "b slave/cable (SIO) 0x58 'X' @1000.000000",
        "X slave/checks Buffer ram data test @2000.000000 for 3000.000000",
        "i master/cable (SIO) 0x58 'X' received @2094.000000",
        "e slave/cable (SIO) 0x58 'X' @2094.000000",
        "i slave/cable (SIO) 0x31 '1' sent @2200.000000",
        "i slave/cable (SIO) 0x32 '2' sent @3400.000000",
        "b slave/cable (SIO) 0x32 '2' @3400.000000",
        "i master/cable (SIO) 0x33 '3' (sent as 0x32 '2') received @4494.000000",
        "e slave/cable (SIO) 0x32 '2' @4494.000000",
        "X slave/checks Buffer ram address test @5000.000000 for 4000.000000",
        "i master/cable (SIO) 0x0D sent @5000.000000",
        "b master/cable (SIO) 0x0D @5000.000000",
        "i slave/cable (SIO) 0x0D received: overrun @6094.000000",
        "e master/cable (SIO) 0x0D @6094.000000",
        "X slave/checks 6801 ram address test @10000.000000 for 10000.000000",
    };
    EXPECT_EQ(seen, expected);
    // The slave halted normally, yet the status is that of a failed check, because row 6 failed.
    EXPECT_EQ(doc["otherData"]["exit_status"], EXIT_CHECK_FAILED);
    EXPECT_EQ(doc["otherData"]["trace_sha256"], trace_sha256(r));
}

// ---- the HTML page ---------------------------------------------------------------

struct escape_case {
    const char* name;
    // Raw bytes, not necessarily valid UTF-8. A string with its own length can be built from an
    // explicit byte count, as the "control" case does.
    std::string text;
    std::string html;
};

void PrintTo(const escape_case& c, std::ostream* os) { *os << c.name; }

class escaping : public testing::TestWithParam<escape_case> {};

// Compares the entire result, so text that needs no escaping must come through byte for byte.
TEST_P(escaping, keeps_text_text) { EXPECT_EQ(html_escape(GetParam().text), GetParam().html); }

// A byte that cannot be shown becomes the reference for U+FFFD. The lone \xC3 opens a two-byte
// sequence that never continues and gives one; \xC0\xAF is an overlong form that UTF-8 forbids and
// gives one for each byte. In "control" the literal is split because b is a hex digit, and 4
// counts a, \x01, b and \x1b.
const escape_case ESCAPE_CASES[] = {
    {"plain", "Buffer ram data test", "Buffer ram data test"},
    {"markup", "<b>\"a\" & 'b'</b>", "&lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;"},
    {"utf8_kept", "caf\xC3\xA9 \xE2\x94\x82", "caf\xC3\xA9 \xE2\x94\x82"},
    {"raw_byte", "error at 3 d - \xC3", "error at 3 d - &#xFFFD;"},
    {"overlong_lead", "\xC0\xAF", "&#xFFFD;&#xFFFD;"},
    {"control", std::string("a\x01" "b\x1b", 4), "a&#xFFFD;b&#xFFFD;"},
};

INSTANTIATE_TEST_SUITE_P(texts, escaping, testing::ValuesIn(ESCAPE_CASES),
                         [](const testing::TestParamInfo<escape_case>& row) { return std::string(row.param.name); });

// The text between the opening tag that starts with `open` and its </script>.
std::string script_body(const std::string& html, const std::string& open) {
    const std::size_t start = html.find(open);
    // The empty string is not valid JSON, so a page without the tag fails at the caller's parse.
    if (start == std::string::npos)
        return "";
    const std::size_t body = html.find('>', start) + 1;
    // The body ends at the first closing tag, just as a browser ends it. A text holding a raw
    // closing tag would cut the data short, and the parse would notice. If no closing tag follows,
    // the count is so large that substr simply runs to the end of the page.
    return html.substr(body, html.find("</script>", body) - body);
}

// Checks that the drawn screen, the table of checks, the headline and the embedded data all point
// at the same failing row.
TEST(html_session, draws_the_screens_marks_the_failing_row_and_carries_the_timeline) {
    const std::string html = html_session_report(small_run());
    // The failed cell in reverse video on row 6, which is marked.
    EXPECT_NE(html.find("<span class=\"line marked\" data-row=\"6\">Buffer ram address test   <span class=\"rv\">***  failed  "
                        "***</span>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("id=\"screen-master\""), std::string::npos);
    EXPECT_NE(html.find("<tr data-row=\"6\" class=\"failing\">"), std::string::npos);
    EXPECT_NE(html.find("Failed: Buffer ram address test"), std::string::npos);
    const nlohmann::json data = nlohmann::json::parse(script_body(html, "<script type=\"application/json\" id=\"timeline-data\""));
    // "failing" is an index into "bands", as in the timeline itself, so it has to be looked up to
    // get the board row 6.
    EXPECT_EQ(data["bands"][static_cast<std::size_t>(data["failing"].get<int>())]["row"], 6);
    // The same eight arrows and two marks that the timeline test lists one by one.
    EXPECT_EQ(data["arrows"].size(), 8u);
    EXPECT_EQ(data["marks"].size(), 2u);
}

// What ran, on the page as the other reports tell it: each fault in its
// canonical text and as given, the seed, the operator, the command line;
// the user's bytes that would not show written as escapes, markup escaped.
struct setup_case {
    const char* name;
    run_setup setup;
    std::vector<std::string> shown; // fragments the page holds
};

void PrintTo(const setup_case& c, std::ostream* os) { *os << c.name; }

// The strings of a fault are where it was given, the text as given, and its canonical form. The
// page shows them in the reverse order.
run_setup setup_of(std::vector<fault_given> faults, std::uint64_t seed, std::string op, std::vector<std::string> command_line) {
    run_setup s;
    s.faults = std::move(faults);
    s.seed = seed;
    s.op = std::move(op);
    s.command_line = std::move(command_line);
    return s;
}

// The seed in the second case is the largest 64-bit value: its own cell shows it in decimal, while
// the command line keeps the hexadecimal as typed. In the last case an argument with spaces is
// quoted for a shell, with its inner quote written as '\'', and control bytes become visible
// escapes such as \x1B. Markup escaping comes after that, which is why the added quotes appear as
// &#39; too.
const setup_case SETUP_CASES[] = {
    {"no_fault_no_command_line", setup_of({}, 1, "automatic", {}),
     {"<tr><th>seed</th><td>1</td></tr>", "<tr><th>operator</th><td>automatic</td></tr>",
      "<tr><th>command line</th><td>not known</td></tr>", "<p id=\"faults\">No fault on the bench.</p>"}},
    {"faults_of_the_scenario_and_the_command_line",
     setup_of({{"scenario", "irq.dead", "slave:irq.dead"},
               {"--fault", "master:network.lose_frame:kind=poll", "master:network.lose_frame:kind=poll,index=0,probability=1,direction=out"}},
              18446744073709551615u, "scripted steps.txt", {"build/bin/testbench", "--fault", "master:network.lose_frame:kind=poll", "--seed", "0xFFFFFFFFFFFFFFFF"}),
     {"<tr><td><code>slave:irq.dead</code></td><td><code>irq.dead</code></td><td>the scenario</td></tr>",
      "<tr><td><code>master:network.lose_frame:kind=poll,index=0,probability=1,direction=out</code></td><td><code>master:network."
      "lose_frame:kind=poll</code></td><td>--fault</td></tr>",
      "<tr><th>seed</th><td>18446744073709551615</td></tr>", "<tr><th>operator</th><td>scripted steps.txt</td></tr>",
      "<code>build/bin/testbench --fault master:network.lose_frame:kind=poll --seed 0xFFFFFFFFFFFFFFFF</code>"}},
    {"hostile_bytes_from_the_user",
     setup_of({{"--fault", "irq.dead\x1b[2J<b>", "slave:irq.dead"}}, 7, "scripted <a href=x>\x07.txt",
              {"testbench", "--scenario", "it's <here> & \x1b[31mred"}),
     {"<td><code>irq.dead\\x1B[2J&lt;b&gt;</code></td>", "<tr><th>operator</th><td>scripted &lt;a href=x&gt;\\x07.txt</td></tr>",
      "<code>testbench --scenario &#39;it&#39;\\&#39;&#39;s &lt;here&gt; &amp; \\x1B[31mred&#39;</code>"}},
};

class html_session_setup : public testing::TestWithParam<setup_case> {};

TEST_P(html_session_setup, names_what_ran) {
    run_record r = small_run();
    r.setup = GetParam().setup;
    const std::string html = html_session_report(r);
    // Each fragment may stand anywhere on the page; the message prints the start of the setup
    // table to show what was there instead.
    for (const std::string& part : GetParam().shown)
        EXPECT_NE(html.find(part), std::string::npos) << "no " << part << " in the page's setup:\n"
                                                      << html.substr(html.find("<table class=\"setup\""), 2000);
    // Looks at the whole page, not just the setup: the consoles of the small run are full of
    // escape bytes, and none of those may reach the page either.
    EXPECT_EQ(html.find('\x1b'), std::string::npos) << "an escape byte on the page";
    EXPECT_EQ(html.find('\x07'), std::string::npos) << "a bell on the page";
}

INSTANTIATE_TEST_SUITE_P(setups, html_session_setup, testing::ValuesIn(SETUP_CASES),
                         [](const testing::TestParamInfo<setup_case>& i) { return std::string(i.param.name); });

// The page's texts come from scenario files and from stations (their
// screens; a trace record's texts are the bench's own): none of them may end
// an element, add one or point the browser elsewhere.
TEST(html_session, texts_cannot_break_out_of_the_page) {
    run_record r = small_run();
    // Tries to close the title and add a script that loads from elsewhere.
    r.scenario = "x</title><script src=\"http://example.invalid/a.js\"></script>";
    // Row 12 is free on the master's screen, which has its own text on row 10, so this text is
    // drawn whole.
    const std::string hostile = at(12, 1, "</script><img src=http://example.invalid/b.png>");
    r.stations[1].console.push_back({7000 * US, hostile});
    r.stations[1].screen.feed(hostile);
    const std::string html = html_session_report(r);
    // With exceptions turned off, a failed parse gives a discarded value, so the expectation
    // reports it and the checks below still run.
    EXPECT_FALSE(nlohmann::json::parse(script_body(html, "<script type=\"application/json\""), nullptr, false).is_discarded());
    EXPECT_NE(html.find("&lt;/script&gt;&lt;img src=http://example.invalid/b.png&gt;"), std::string::npos)
        << "the master's screen, escaped, in:\n" << html;
    // Only the page's own two scripts, and no tag that points out of the
    // page: every '<' of a text is escaped, so outside the scripts each '<'
    // opens a tag of the page's own.
    std::string markup;
    std::size_t scripts = 0;
    // Gathers the page without its script bodies. Each turn copies up to and including the '>' of
    // an opening script tag, then goes on from the closing tag. The opening tags are thus kept,
    // and a src on one of them is still found below.
    for (std::size_t at = 0; at < html.size();) {
        const std::size_t open = html.find("<script", at);
        markup += html.substr(at, open == std::string::npos ? std::string::npos : html.find('>', open) + 1 - at);
        if (open == std::string::npos)
            break;
        ++scripts;
        at = html.find("</script>", open);
        // Without this stop, npos would end the loop quietly and the rest of the page would go
        // unchecked.
        ASSERT_NE(at, std::string::npos) << "a script that does not end";
    }
    // Had the script in the scenario's name become a real tag, there would be a third.
    EXPECT_EQ(scripts, 2u) << html;
    const std::regex tag(R"(<[^>]*>)");
    // The second group is the target without its opening quote: href="#x" gives #x. Case is
    // ignored because HTML attribute names ignore it.
    const std::regex reference(R"(\b(src|href|action)\s*=\s*["']?([^"' >]*))", std::regex::icase);
    for (auto t = std::sregex_iterator(markup.begin(), markup.end(), tag); t != std::sregex_iterator(); ++t) {
        // The copy must be a named string that outlives the inner loop, whose iterator points into
        // it.
        const std::string text = (*t)[0];
        // Only a target within the page, one that starts with '#', is accepted; an empty one fails
        // as well. The escaped img text also contains "src=", but it lies in no tag and is not
        // looked at.
        for (auto a = std::sregex_iterator(text.begin(), text.end(), reference); a != std::sregex_iterator(); ++a)
            if ((*a)[2].str().empty() || (*a)[2].str()[0] != '#')
                ADD_FAILURE() << "the page refers out of itself: " << text;
    }
    // The policy starts from allowing no source at all, so the browser itself refuses whatever the
    // page does not explicitly permit.
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
}

} // namespace
