#pragma once
// What every HTML picture of the bench is made of. A picture is one file
// that loads nothing: its style and script are inline, pictures are drawn
// with SVG or HTML, and its Content-Security-Policy forbids the browser to
// fetch anything else. A console is drawn as a terminal: 24 rows of 80
// cells, reversed cells in reverse video.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/console_model.h"

// Text for HTML content and attribute values: & < > " ' escaped; bytes that
// are not UTF-8 shown as U+FFFD.
std::string html_escape(std::string_view text);

// A console as a picture needs it: 24 rows of text (a byte that is not
// printable ASCII shows as the model's stand-in) and 24 rows of reverse
// marks ('#' a reversed cell); rows may be shorter than 80.
struct screen_picture {
    std::vector<std::string> rows;
    std::vector<std::string> reverse;
};
screen_picture picture_of(const sim::console_model& screen);

// <figure class="terminal" id=ID> with the title and the 24 rows in a
// <pre>; each row a <span class="line">, reversed cells in <span class="rv">.
// marked_row (1-based, 0 none) gets the class "marked" as well: the row the
// run went wrong in.
std::string html_terminal(std::string_view id, std::string_view title, const screen_picture& screen, int marked_row = 0);

// The page up to and including <body>: charset, the policy, the title and
// the style (the terminals', every page's type and heading, then page_css,
// the page's own).
std::string html_page_start(std::string_view title, std::string_view page_css);
// A JSON document inside <script type="application/json" id=ID>, with "</"
// written so that it cannot close the element.
std::string html_json_script(std::string_view id, const nlohmann::ordered_json& data);
// An inline script.
std::string html_script(std::string_view code);
std::string html_page_end();
