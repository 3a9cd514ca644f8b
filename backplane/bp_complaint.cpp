/*
 * Turns a complaint into bytes for the ring and back again. Both directions use the same fixed
 * offsets, so a field moved in one must move in the other.
 */
#include "backplane/bp_complaint.h"

#include <algorithm>
#include <cstring>

#include "backplane/bp_parts.h"
#include "backplane/bp_text.h"
#include "backplane/le_bytes.h"

std::uint64_t bp_payload_sum(const void* payload, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

std::size_t bp_complaint_pack(const bp_complaint& c, std::uint8_t* out) {
    // Bytes 6 and 7 belong to no field, so this is what makes them 0.
    std::memset(out, 0, BP_COMPLAINT_HEAD_BYTES);
    out[0] = static_cast<std::uint8_t>(c.about);
    out[1] = c.cited.any ? 1 : 0;
    le16_put(out + 2, static_cast<std::uint16_t>(c.cited.head.kind));
    le16_put(out + 4, c.cited.head.size);
    le64_put(out + 8, c.cited.at_byte);
    le64_put(out + 16, c.cited.head.at);
    le64_put(out + 24, c.cited.head.seq);
    le64_put(out + 32, c.cited.payload_sum);
    // The text carries neither length nor terminator; the reader takes it as whatever follows the
    // 40-byte head.
    const std::size_t n = std::min(c.what.size(), BP_REASON_BYTES);
    std::memcpy(out + BP_COMPLAINT_HEAD_BYTES, c.what.data(), n);
    return BP_COMPLAINT_HEAD_BYTES + n;
}

bool bp_complaint_unpack(const std::uint8_t* in, std::size_t size, bp_complaint& c) {
    // The size test comes first, so in[1] is not read from an empty message; on false, c is
    // untouched.
    if (size < BP_COMPLAINT_HEAD_BYTES || in[1] > 1)
        return false;
    c.about = in[0];
    c.cited.any = in[1] == 1;
    c.cited.head.kind = static_cast<bp_kind>(le16_get(in + 2));
    c.cited.head.size = le16_get(in + 4);
    // The source is not sent separately: the cited record came from the accused.
    c.cited.head.source = c.about;
    c.cited.at_byte = le64_get(in + 8);
    c.cited.head.at = le64_get(in + 16);
    c.cited.head.seq = le64_get(in + 24);
    c.cited.payload_sum = le64_get(in + 32);
    c.what = bp_printable(in + BP_COMPLAINT_HEAD_BYTES, size - BP_COMPLAINT_HEAD_BYTES);
    return true;
}
