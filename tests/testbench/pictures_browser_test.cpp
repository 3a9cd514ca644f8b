// The pictures opened in a real browser. Each page is made by the testbench
// executable, then headless Chromium opens it from its file, with a fresh
// profile and every host name unresolvable, twice: once for the DOM as it
// stands after the page's scripts ran (with the browser's console and its
// network log), once for a screenshot. The DOM must hold the screens, the
// timeline or the matrix; the screenshot must show them in their colours;
// and the page must have asked for nothing outside itself: no request in
// the network log that a page made, no blocked load and no script error on
// the console, no element pointing out of the page.
//
// Without /usr/bin/chromium every case is skipped, saying so.
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/bounded_wait.h"
#include "tests/testbench/bench_files.h"

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

constexpr const char CHROMIUM[] = "/usr/bin/chromium";

std::string shell_word(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int shell(const std::string& cmd) {
    const int w = bounded_wait::run_shell(cmd);
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

struct rgb {
    unsigned char r, g, b;
};

struct colour_expectation {
    const char* what;
    rgb colour;
    std::size_t at_least; // pixels
};

struct page_case {
    const char* name;
    const char* args;  // testbench's arguments; @ is the page's path
    int exit_status;
    std::vector<std::string> in_dom;
    std::vector<std::pair<std::string, std::size_t>> at_least; // a text, and how often the DOM must hold it at least
    std::vector<std::string> not_in_dom;
    int width, height; // of the screenshot
    std::vector<colour_expectation> colours;
};

void PrintTo(const page_case& c, std::ostream* os) { *os << c.name; }

constexpr rgb TERMINAL{0x10, 0x14, 0x10};

const page_case PAGES[] = {
    {"failed_session", "--scenario irq-dead --html @", 1,
     {"id=\"screen-slave\"", "id=\"screen-master\"", "<span class=\"line marked\" data-row=\"12\">", "class=\"band failing\"",
      "<td><code>slave:irq.dead</code></td><td><code>irq.dead</code></td><td>the scenario</td>", "<th>command line</th>",
      "<tr data-row=\"12\" class=\"failing\">", "id=\"timeline-range\">showing 0.000000 s to "},
     {{"class=\"line", 48}, {"class=\"band", 10}, {"class=\"lane\"", 2}, {"class=\"arrow frame", 20}, {"class=\"arrow link", 20},
      {"class=\"mark irq", 1}, {"class=\"mark switches", 6}},
     {},
     1400, 1500,
     {{"the terminals", TERMINAL, 300000},
      {"bands of checks that passed", {0x9f, 0xd8, 0x9f}, 5000},
      {"the failed check's band", {0xff, 0x8f, 0x80}, 200},
      {"the failing row on the slave's screen", {0xff, 0x50, 0x50}, 300}}},
    {"passed_session", "--html @", 0,
     {"id=\"screen-slave\"", "id=\"screen-master\"", "id=\"timeline-range\">showing 0.000000 s to ", "Every check passed"},
     {{"class=\"line", 48}, {"class=\"band", 10}, {"class=\"arrow frame", 20}, {"class=\"mark", 10}},
     {"class=\"band failing\"", "class=\"line marked\"", "class=\"failing\"", "id=\"zoom-failing\""},
     1400, 1500,
     {{"the terminals", TERMINAL, 300000}, {"bands of checks that passed", {0x9f, 0xd8, 0x9f}, 5000}}},
    {"campaign", "campaign --only healthy --only irq-dead --only cpu-no-fall-bit-7 --html @", 0,
     {"id=\"coverage\"", "id=\"textbook\"", "id=\"matrix\"", "id=\"escapes\"", "id=\"screen-slave-3\"", "id=\"screen-master-3\"",
      "<span id=\"filter-note\">every run</span>"},
     {{"<tr data-class=", 3}, {"class=\"cell caught\"", 1}, {"class=\"cell escape\"", 1}, {"class=\"line", 6 * 24}},
     {"class=\"m-not_as_expected\""},
     1400, 3600,
     {{"the terminals", TERMINAL, 300000},
      {"runs as expected", {0xd8, 0xf0, 0xd8}, 2000},
      {"the escaped fault", {0xff, 0xb8, 0x70}, 300}}},
};

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Pixels of exactly that colour in a PNG, read with libpng; -1 when the
// file is no PNG of the size asked for.
struct screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // RGB
    std::string error;
    std::size_t count(rgb c) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
            n += pixels[i] == c.r && pixels[i + 1] == c.g && pixels[i + 2] == c.b ? 1u : 0u;
        return n;
    }
};

screenshot read_png(const std::string& path) {
    screenshot s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        s.error = image.message;
        return s;
    }
    image.format = PNG_FORMAT_RGB;
    s.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, s.pixels.data(), 0, nullptr) == 0) {
        s.error = image.message;
        png_image_free(&image);
        return s;
    }
    s.width = static_cast<int>(image.width);
    s.height = static_cast<int>(image.height);
    return s;
}

class browser : public testing::TestWithParam<page_case> {
protected:
    void SetUp() override {
        if (access(CHROMIUM, X_OK) != 0)
            GTEST_SKIP() << "no browser at " << CHROMIUM << ": the pictures were not opened in one "
                         << "(scripts/test installs Debian's chromium when run as root)";
        char pattern[] = "/tmp/pictures_browser_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(access(testbench_path().c_str(), X_OK), 0) << "no testbench executable at " << testbench_path();
    }
    void TearDown() override {
        if (!dir.empty()) {
            EXPECT_EQ(shell("rm -rf " + shell_word(dir)), 0);
        }
    }

    // Chromium on the page with these extra switches, its stdout and stderr
    // into files; a browser that does not finish is ended by timeout(1).
    int chromium(const std::string& page, const std::string& run, const std::string& extra) {
        std::string cmd = "timeout --kill-after=10 120 " + std::string(CHROMIUM) +
                          " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars"
                          " --user-data-dir=" + shell_word(dir + "/profile-" + run) +
                          " --host-resolver-rules='MAP * ~NOTFOUND' --enable-logging=stderr --v=0 " + extra;
        if (geteuid() == 0)
            cmd += " --no-sandbox"; // Chromium's sandbox refuses to run as root
        cmd += " " + shell_word("file://" + page) + " >" + shell_word(dir + "/" + run + ".out") + " 2>" + shell_word(dir + "/" + run + ".err");
        return shell(cmd);
    }

    std::string dir;
};

TEST_P(browser, shows_the_picture_and_loads_nothing_from_outside) {
    const page_case& c = GetParam();
    const std::string page = dir + "/page.html";
    std::string args = c.args;
    args.replace(args.find('@'), 1, shell_word(page));
    ASSERT_EQ(shell(shell_word(testbench_path()) + " " + args + " </dev/null >" + shell_word(dir + "/testbench.out") + " 2>&1"),
              c.exit_status)
        << slurp(dir + "/testbench.out");

    ASSERT_EQ(chromium(page, "dom", "--dump-dom --log-net-log=" + shell_word(dir + "/net.json")), 0) << slurp(dir + "/dom.err");
    const std::string dom = slurp(dir + "/dom.out");
    for (const std::string& text : c.in_dom)
        EXPECT_NE(dom.find(text), std::string::npos) << "the page after its scripts ran lacks " << text;
    for (const auto& [text, n] : c.at_least)
        EXPECT_GE(occurrences(dom, text), n) << "the page after its scripts ran has too few " << text;
    for (const std::string& text : c.not_in_dom)
        EXPECT_EQ(dom.find(text), std::string::npos) << "the page shows " << text;

    // The console: a blocked load, a failed one or a script error would be there.
    const std::string console = slurp(dir + "/dom.err");
    const std::regex trouble(R"([^\n]*CONSOLE[^\n]*(Content Security Policy|Failed to load|net::ERR_|Uncaught|Error)[^\n]*)");
    for (auto it = std::sregex_iterator(console.begin(), console.end(), trouble); it != std::sregex_iterator(); ++it)
        ADD_FAILURE() << "the browser's console says: " << (*it)[0];

    // The network log: the browser's own requests name no origin; a page's would.
    const nlohmann::json net = nlohmann::json::parse(slurp(dir + "/net.json"), nullptr, false);
    ASSERT_FALSE(net.is_discarded()) << "the browser left no readable network log";
    std::map<int, std::string> event_names;
    for (const auto& [name, id] : net["constants"]["logEventTypes"].items())
        event_names[id.get<int>()] = name;
    for (const nlohmann::json& e : net["events"]) {
        if (event_names[e.value("type", -1)] != "URL_REQUEST_START_JOB" || !e.contains("params") || !e["params"].contains("url"))
            continue; // the job's end carries no request
        const nlohmann::json& p = e["params"];
        if (p.value("initiator", "") != "not an origin")
            ADD_FAILURE() << "the page asked for " << p.value("url", "?") << " (initiator " << p.value("initiator", "?") << ")";
    }

    // No element of the page as it stands points out of it.
    const std::regex tag(R"(<[a-zA-Z][^>]*>)");
    const std::regex reference(R"re(\b(src|href|action|srcset|data)\s*=\s*"([^"]*)")re", std::regex::icase);
    std::string markup;
    for (std::size_t at = 0; at < dom.size();) {
        const std::size_t open = dom.find("<script", at);
        markup += dom.substr(at, open == std::string::npos ? std::string::npos : dom.find('>', open) + 1 - at);
        if (open == std::string::npos)
            break;
        at = dom.find("</script>", open);
        if (at == std::string::npos)
            break;
    }
    for (auto t = std::sregex_iterator(markup.begin(), markup.end(), tag); t != std::sregex_iterator(); ++t) {
        const std::string text = (*t)[0];
        for (auto a = std::sregex_iterator(text.begin(), text.end(), reference); a != std::sregex_iterator(); ++a)
            if ((*a)[2].str().rfind('#', 0) != 0)
                ADD_FAILURE() << "an element points out of the page: " << text;
    }

    // The screenshot.
    const std::string png = dir + "/shot.png";
    ASSERT_EQ(chromium(page, "shot",
                       "--screenshot=" + shell_word(png) + " --window-size=" + std::to_string(c.width) + "," + std::to_string(c.height)),
              0)
        << slurp(dir + "/shot.err");
    const screenshot shot = read_png(png);
    ASSERT_TRUE(shot.error.empty()) << "the screenshot is no PNG: " << shot.error;
    EXPECT_EQ(shot.width, c.width);
    EXPECT_EQ(shot.height, c.height);
    for (const colour_expectation& e : c.colours)
        EXPECT_GE(shot.count(e.colour), e.at_least) << "the screenshot hardly shows " << e.what;
}

INSTANTIATE_TEST_SUITE_P(pictures, browser, testing::ValuesIn(PAGES),
                         [](const testing::TestParamInfo<page_case>& row) { return std::string(row.param.name); });

} // namespace
