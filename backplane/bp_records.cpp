// The byte forms of a frame and of a trace record on a ring.
#include "backplane/bp_records.h"

#include <cstring>

#include "backplane/le_bytes.h"

using namespace sim;

// Returns the bytes written, which net_frame_unpack must be given as its exact size. out needs
// room for FRAME_HEAD_BYTES plus up to MAX_DATA bytes.
std::size_t net_frame_pack(const net_frame& frame, std::uint8_t* out) {
    // A count above MAX_DATA is cut to it, so the header never states a length that
    // net_frame_unpack would refuse.
    std::uint16_t count = frame.count > net_frame::MAX_DATA ? net_frame::MAX_DATA : frame.count;
    out[0] = static_cast<std::uint8_t>(frame.type);
    out[1] = frame.from;
    out[2] = frame.to;
    out[3] = frame.socket_id;
    out[4] = frame.source_field;
    out[5] = frame.sequence;
    // High byte first, unlike the little-endian fields of a trace record: 0x0102 goes out as 0x01,
    // 0x02.
    out[6] = static_cast<std::uint8_t>(count >> 8);
    out[7] = static_cast<std::uint8_t>(count & 0xFF);
    std::memcpy(out + FRAME_HEAD_BYTES, frame.data.data(), count);
    return FRAME_HEAD_BYTES + count;
}

bool net_frame_unpack(const std::uint8_t* in, std::size_t size, net_frame& frame) {
    if (size < FRAME_HEAD_BYTES)
        return false;
    auto count = static_cast<std::uint16_t>(in[6] << 8 | in[7]);
    // The size must match the count exactly: with a count of 5 only 13 bytes pass, not 12 or 14.
    // Both refusals come before the first write to frame, so on false it is unchanged.
    if (count > net_frame::MAX_DATA || size != FRAME_HEAD_BYTES + count)
        return false;
    frame.type = static_cast<net_frame::kind>(in[0]);
    frame.from = in[1];
    frame.to = in[2];
    frame.socket_id = in[3];
    frame.source_field = in[4];
    frame.sequence = in[5];
    frame.count = count;
    std::memcpy(frame.data.data(), in + FRAME_HEAD_BYTES, count);
    return true;
}

void trace_event_pack(const trace_event& e, std::uint8_t* out) {
    const trace_args& a = e.args;
    out[0] = static_cast<std::uint8_t>(e.device);
    out[1] = static_cast<std::uint8_t>(e.category);
    out[2] = static_cast<std::uint8_t>(e.kind);
    out[3] = a.frame;
    out[4] = a.from;
    out[5] = a.to;
    out[6] = a.level;
    out[7] = a.direction;
    out[8] = a.feature;
    out[9] = a.byte;
    le16_put(out + 10, a.word);
    le32_put(out + 12, e.address);
    le32_put(out + 16, e.value);
    // Four 32-bit counts from byte 20 end at byte 36, which is TRACE_EVENT_BYTES.
    for (int i = 0; i < 4; ++i)
        le32_put(out + 20 + 4 * i, a.count[i]);
}

const char* trace_event_unpack(const std::uint8_t* in, std::size_t size, vtime at, trace_event& e) {
    if (size != TRACE_EVENT_BYTES)
        return "a size other than a trace record's";
    e.at = at;
    e.device = static_cast<trace_device>(in[0]);
    e.category = static_cast<trace_category>(in[1]);
    e.kind = static_cast<trace_kind>(in[2]);
    trace_args& a = e.args;
    a.frame = in[3];
    a.from = in[4];
    a.to = in[5];
    a.level = in[6];
    a.direction = in[7];
    a.feature = in[8];
    a.byte = in[9];
    a.word = le16_get(in + 10);
    e.address = le32_get(in + 12);
    e.value = le32_get(in + 16);
    for (int i = 0; i < 4; ++i)
        a.count[i] = le32_get(in + 20 + 4 * i);
    // The enums above were cast from raw bytes, so the check runs last, on the filled record. When
    // it returns a text, e already holds the refused values.
    return trace_event_fault(e);
}
