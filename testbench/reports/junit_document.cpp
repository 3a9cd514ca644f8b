// Writing a JUnit suite through pugixml, which escapes markup; what XML 1.0
// cannot hold at all, xml_safe has taken out before.
#include "testbench/reports/junit_document.h"

#include <sstream>

#include <pugixml.hpp>

#include "testbench/reports/reports.h"

namespace {

void set_attribute(pugi::xml_node node, const char* name, std::string_view value) {
    node.append_attribute(name) = xml_safe(value).c_str();
}

void set_text(pugi::xml_node node, std::string_view text) { node.text().set(xml_safe(text).c_str()); }

} // namespace

std::string junit_xml(const junit_suite& suite) {
    int failures = 0, skipped = 0, errors = suite.error.empty() ? 0 : 1;
    for (const junit_case& c : suite.cases) {
        if (c.result == junit_result::failure)
            ++failures;
        else if (c.result == junit_result::error)
            ++errors;
        else if (c.result == junit_result::skipped)
            ++skipped;
    }

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suite_node = doc.append_child("testsuites").append_child("testsuite");
    set_attribute(suite_node, "name", suite.name);
    suite_node.append_attribute("tests") = static_cast<unsigned>(suite.cases.size());
    suite_node.append_attribute("failures") = failures;
    suite_node.append_attribute("errors") = errors;
    suite_node.append_attribute("skipped") = skipped;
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

    for (const junit_case& c : suite.cases) {
        pugi::xml_node tc = suite_node.append_child("testcase");
        set_attribute(tc, "classname", c.classname);
        set_attribute(tc, "name", c.name);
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
    if (!suite.error.empty())
        set_text(suite_node.append_child("system-err"), suite.error);

    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
