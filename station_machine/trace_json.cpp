/*
 * Builds the JSON line of a trace record by appending fixed pieces around the values; the
 * station's name and the event's text pass through json_escape, so a quote or line break in them
 * cannot end the string early.
 */
#include "station_machine/trace_json.h"

#include <cstdio>

using namespace sim;

void json_escape(std::string& out, std::string_view s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", u);
            out += esc;
        } else {
            out += c;
        }
    }
}

std::string trace_json(const trace_event& e, std::string_view station) {
    char head[64];
    std::snprintf(head, sizeof head, "{\"t_us\":%llu.%03u,\"station\":\"",
                  static_cast<unsigned long long>(e.at / VT_US), static_cast<unsigned>(e.at % VT_US));
    std::string out = head;
    json_escape(out, station);
    out += "\",\"device\":\"";
    out += trace_device_name(e.device);
    out += "\",\"category\":\"";
    out += trace_category_name(e.category);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\",\"address\":\"0x%04X\",\"value\":\"0x%02X\",\"text\":\"", e.address,
                  e.value);
    out += numbers;
    json_escape(out, e.text);
    out += "\"}";
    return out;
}
