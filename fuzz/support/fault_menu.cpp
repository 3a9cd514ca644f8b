/*
 * Holds two fixed lists of fault texts from which a fault is chosen by its place. Each list is
 * built at the first call of its function, and every text is put through the fault language's
 * check then, so a mistyped entry is a finding at once and not only when an input happens to pick
 * it. Later calls return the same list without checking again.
 */
#include "fuzz/support/fault_menu.h"

#include <string>

#include "faults/fault_text.h"
#include "fuzz/support/finding.h"

namespace {

// Every text of a menu is one the fault language takes: checked once, at first use.
const std::vector<std::string_view>& checked(const std::vector<std::string_view>& menu) {
    for (std::string_view f : menu) {
        const std::string e = fault_check(f);
        FUZZ_REQUIRE(e.empty(), "the fault menu's \"%.*s\" is refused: %s", static_cast<int>(f.size()), f.data(), e.c_str());
    }
    return menu;
}

} // namespace

const std::vector<std::string_view>& station_fault_menu() {
    // There are 35 entries, so read_kit_setup gets a fault for byte values 0 to 34 and none from
    // 35 up. An entry appended here turns 35 from no fault into a fault.
    static const std::vector<std::string_view> menu = checked({
        "buffer.stuck_bit:address=0x040,bit=0,value=1",
        "buffer.no_rise:address=0x250,bit=7",
        "buffer.no_fall:address=0x001,bit=1",
        "buffer.address_stuck:line=4,value=1",
        "buffer.address_short:a=0,b=11",
        "buffer.data_short:a=0,b=7,wire=or",
        "buffer.coupling:aggressor=0x250,victim=0x251,bit=0,trigger=change,effect=set",
        "cpu.stuck_bit:address=0xE1,bit=3,value=0",
        "cpu.no_rise:address=0xE1,bit=7",
        "cpu.initial:address=0xE1,value=0xFF",
        "cpu.version:value=0x10",
        "firmware.never_ready",
        "firmware.first_byte_only",
        "firmware.never_answers",
        "firmware.never_answers:command=0x02",
        "firmware.identity_stale",
        "firmware.identity:value=63",
        "switches.stuck:switch=3,position=down",
        "switches.read_fails",
        "switches.read_fails_once_down",
        "network.lose_frame:kind=ack,probability=0.5",
        "network.lose_frame:kind=poll_answer,index=2,direction=in",
        "network.corrupt_frame:kind=message,field=sequence,xor=0x01",
        "network.corrupt_frame:field=to,probability=0.3,direction=in",
        "network.transmit_fails",
        "network.extra_station:address=7",
        "socket.open_fails:id=0x90,status=0x04",
        "socket.never_delivers",
        "irq.dead",
        "machine.type:value=1",
        "machine.type:value=2",
        "machine.type:value=200",
        "firmware.transmit_status:value=0x00",
        "switches.high_bits:bits=0x40",
        "network.shorten_frame:kind=message,keep=3",
    });
    return menu;
}

const std::vector<std::string_view>& cable_fault_menu() {
    // Places 0 to 7 are taken. The views point at string literals, which live as long as the
    // program.
    static const std::vector<std::string_view> menu = checked({
        "link.flip_bit:bit=0",
        "link.flip_bit:direction=a_to_b,bit=7,probability=0.5",
        "link.replace_byte:value=0x00,index=3",
        "link.drop:probability=0.25",
        "link.drop:direction=b_to_a,index=1",
        "link.cut:direction=a_to_b",
        "link.absent",
        "link.lengthen:direction=b_to_a,text=1,length=200",
    });
    return menu;
}
