// The JUnit XML report for CI systems: one testcase per board row. XML 1.0
// forbids most control characters even as references, so every text is made
// safe first.
#include <sstream>

#include <pugixml.hpp>

#include "testbench/reports/reports.h"

using namespace sim;

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD

// Length of the UTF-8 sequence at s[i] and its code point, or 0 if invalid.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::uint32_t& code) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    std::size_t n = 0;
    std::uint32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        code = b0 & 0x1Fu;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        code = b0 & 0x0Fu;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        code = b0 & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string xml_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t code = 0;
        const std::size_t n = utf8_sequence(text, i, code);
        if (n == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        const bool allowed = code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code != 0x7F && code != 0xFFFE && code != 0xFFFF);
        if (allowed)
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string junit_report(const run_record& record) {
    const board_reading board = final_board(record);
    const std::string error = bench_error_of(record);
    int failures = 0;
    for (const row_verdict& r : board.rows)
        if (r.result != verdict::passed)
            ++failures;

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suites = doc.append_child("testsuites");
    pugi::xml_node suite = suites.append_child("testsuite");
    const std::string suite_name = xml_safe("testbench." + record.scenario);
    const std::string seconds = format_duration(record.duration);
    const std::string time = seconds.substr(0, seconds.find(' '));
    suite.append_attribute("name") = suite_name.c_str();
    suite.append_attribute("tests") = static_cast<unsigned>(board.rows.size());
    suite.append_attribute("failures") = failures;
    suite.append_attribute("errors") = error.empty() ? 0 : 1;
    suite.append_attribute("time") = time.c_str();

    const std::string message_line = xml_safe(board.message_line);
    for (const row_verdict& r : board.rows) {
        pugi::xml_node tc = suite.append_child("testcase");
        tc.append_attribute("classname") = suite_name.c_str();
        tc.append_attribute("name") = xml_safe(r.label).c_str();
        if (r.result == verdict::passed)
            continue;
        pugi::xml_node failure = tc.append_child("failure");
        std::string message = verdict_text(r.result);
        if (!board.message_line.empty())
            message += ": " + message_line;
        failure.append_attribute("message") = message.c_str();
        failure.append_attribute("type") = verdict_text(r.result);
        std::string body = "row " + std::to_string(r.row) + " shows \"" + xml_safe(r.cell) + "\"\nmessage line: \"" + message_line + "\"\n";
        if (!error.empty())
            body += "bench: " + xml_safe(error) + "\n";
        failure.text().set(body.c_str());
    }
    if (!error.empty()) {
        pugi::xml_node err = suite.append_child("system-err");
        err.text().set(xml_safe(error).c_str());
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
