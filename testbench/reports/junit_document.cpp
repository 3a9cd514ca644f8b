// Writing a JUnit suite through pugixml, which escapes markup; what XML 1.0
// cannot hold at all, xml_safe has taken out before.
#include "testbench/reports/junit_document.h"

#include <sstream>

#include <pugixml.hpp>

#include "testbench/reports/reports.h"

namespace {

// xml_safe drops NUL bytes, so c_str() hands over the whole value; its temporary string lives
// until pugixml has copied it.
void set_attribute(pugi::xml_node node, const char* name, std::string_view value) {
    node.append_attribute(name) = xml_safe(value).c_str();
}

void set_text(pugi::xml_node node, std::string_view text) { node.text().set(xml_safe(text).c_str()); }

// The parent is a suite's element or, from write_junit_xml, an empty document, so a case written
// alone has the same shape as one in a whole tree.
void append_case(pugi::xml_node suite_node, const junit_case& c) {
    pugi::xml_node tc = suite_node.append_child("testcase");
    set_attribute(tc, "classname", c.classname);
    set_attribute(tc, "name", c.name);
    if (c.time)
        set_attribute(tc, "time", format_seconds(*c.time));
    if (c.result == junit_result::skipped) {
        set_attribute(tc.append_child("skipped"), "message", c.message);
    } else if (c.result != junit_result::passed) {
        pugi::xml_node bad = tc.append_child(c.result == junit_result::failure ? "failure" : "error");
        set_attribute(bad, "message", c.message);
        if (!c.type.empty())
            set_attribute(bad, "type", c.type);
        set_text(bad, c.text);
    }
    if (!c.system_out.empty())
        set_text(tc.append_child("system-out"), c.system_out);
}

// The document up to the cases: declaration, <testsuites>, the suite's
// element with its counts.
pugi::xml_node start_document(pugi::xml_document& doc, const junit_suite& suite, const junit_counts& counts) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suite_node = doc.append_child("testsuites").append_child("testsuite");
    set_attribute(suite_node, "name", suite.name);
    suite_node.append_attribute("tests") = static_cast<unsigned>(counts.tests);
    suite_node.append_attribute("failures") = counts.failures;
    // With counts.errors at 2 and suite.error set this reads 3, so a caller must leave the suite's
    // own error out of its counts.
    suite_node.append_attribute("errors") = counts.errors + (suite.error.empty() ? 0 : 1);
    suite_node.append_attribute("skipped") = counts.skipped;
    if (suite.time)
        set_attribute(suite_node, "time", format_seconds(*suite.time));
    if (!suite.properties.empty()) {
        pugi::xml_node properties = suite_node.append_child("properties");
        for (const junit_property& p : suite.properties) {
            pugi::xml_node property = properties.append_child("property");
            set_attribute(property, "name", p.name);
            set_attribute(property, "value", p.value);
        }
    }
    return suite_node;
}

// Called once the cases, or their marker, are in place, because children are written in the order
// they were appended.
void end_document(pugi::xml_node suite_node, const junit_suite& suite) {
    if (!suite.error.empty())
        set_text(suite_node.append_child("system-err"), suite.error);
}

constexpr const char INDENT[] = "  ";

} // namespace

std::string junit_xml(const junit_suite& suite) {
    junit_counts counts;
    counts.tests = suite.cases.size();
    for (const junit_case& c : suite.cases) {
        if (c.result == junit_result::failure)
            ++counts.failures;
        else if (c.result == junit_result::error)
            ++counts.errors;
        else if (c.result == junit_result::skipped)
            ++counts.skipped;
    }

    pugi::xml_document doc;
    pugi::xml_node suite_node = start_document(doc, suite, counts);
    for (const junit_case& c : suite.cases)
        append_case(suite_node, c);
    end_document(suite_node, suite);

    std::ostringstream out;
    doc.save(out, INDENT, pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// The head goes out before the cases are known, so counts must agree with what next delivers;
// nothing here compares them.
void write_junit_xml(std::ostream& out, const junit_suite& suite, const junit_counts& counts,
                     const std::function<bool(junit_case&)>& next) {
    // The document around one marker case, cut where the marker stands: the
    // head and the tail are exactly as pugixml writes them whole.
    pugi::xml_document doc;
    pugi::xml_node suite_node = start_document(doc, suite, counts);
    constexpr const char MARKER[] = "marker-where-the-cases-go";
    suite_node.append_child(MARKER);
    end_document(suite_node, suite);
    std::ostringstream whole;
    doc.save(whole, INDENT, pugi::format_default, pugi::encoding_utf8);
    const std::string text = whole.str();
    // The marker sits two levels deep: four spaces, the empty element, a line feed. This must
    // match pugixml's output to the byte for the cut to fall right. The suite's own text cannot
    // match earlier, since pugixml escapes "<" in it.
    const std::string marker_line = std::string(INDENT) + INDENT + "<" + MARKER + " />\n";
    const std::size_t at = text.find(marker_line);

    std::size_t written = 0;
    junit_case c;
    while (next(c)) {
        // Held back until a first case exists, so that nothing has been written yet if next
        // delivers none.
        if (written == 0)
            out << text.substr(0, at);
        pugi::xml_document one;
        append_case(one, c);
        // Depth 2 gives the case the indent it has under testsuites and testsuite; printing the
        // node alone writes no declaration.
        one.first_child().print(out, INDENT, pugi::format_default, pugi::encoding_utf8, 2);
        ++written;
        // Without the reset, a time or system_out that next leaves alone would carry over from the
        // case before.
        c = junit_case{};
    }
    if (written > 0) {
        out << text.substr(at + marker_line.size());
        return;
    }
    // No case: the suite's element closes on itself, as junit_xml writes it.
    junit_suite empty = suite;
    // junit_xml counts and writes the suite's cases, which this function otherwise ignores; the
    // caller's counts are not used on this path.
    empty.cases.clear();
    out << junit_xml(empty);
}
