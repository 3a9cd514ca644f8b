#pragma once
// A complaint as it travels on a station's ring to the bench: the station
// found another participant breaking a rule. When the rule was one of what a
// record may be (medium_rules.h), it cites that record: where it begins on
// the ring from the accused, its head as read and a sum of its payload, so
// that the bench can read it again from the accused's own part before it
// believes the complainer. The record stays there: a station takes nothing
// more from a participant it found breaking a rule, so its read position
// stands at the record and the accused cannot write over it.
//
// Bytes: the accused (1), 1 when a record is cited (1), its kind (2) and
// size (2), 0 (2), its ring position (8), instant (8), sequence number (8)
// and payload sum (8), all little-endian; then what the accused did, as text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backplane/bp_ring.h"

struct bp_cited_record {
    bool any = false;
    std::uint64_t at_byte = 0; // bytes written on the ring before it
    bp_message head{};
    std::uint64_t payload_sum = 0;
};

struct bp_complaint {
    std::uint32_t about = 0;
    bp_cited_record cited;
    std::string what;
};

inline constexpr std::size_t BP_COMPLAINT_HEAD_BYTES = 40;

// FNV-1a over the payload: enough to tell a record rewritten from the one taken.
std::uint64_t bp_payload_sum(const void* payload, std::size_t size);

// Into out (at least BP_COMPLAINT_HEAD_BYTES + BP_REASON_BYTES), its size; the text cut to BP_REASON_BYTES.
std::size_t bp_complaint_pack(const bp_complaint& c, std::uint8_t* out);
// False when the bytes are no complaint (too short, a citation flag other than 0 or 1).
bool bp_complaint_unpack(const std::uint8_t* in, std::size_t size, bp_complaint& c);

// Whether the record the accused's part holds is the one cited.
inline bool bp_cited_matches(const bp_cited_record& c, const bp_message& head, const void* payload) {
    return head.kind == c.head.kind && head.size == c.head.size && head.source == c.head.source &&
           head.at == c.head.at && head.seq == c.head.seq && bp_payload_sum(payload, head.size) == c.payload_sum;
}
