// The catalog's entries and their expectations. Each reason says, in the
// kit's terms, why the outcome follows from the checks' algorithms.
//
// Facts the reasons lean on:
//   - 0xA5 is 1010 0101 and 0x5A is 0101 1010: every bit is 1 in one pattern
//     and 0 in the other; D7, D5, D2, D0 are equal in each pattern, and so
//     are D6, D4, D3, D1.
//   - Buffer memory is 0x00 at power-on; both buffer checks write every cell
//     in ascending order, then read every cell in ascending order.
//   - At 0x123 the address pattern writes the low byte of pair 0x91: 0x91.
//   - 0x123 and 0x122-0x124 lie in socket 2's reply area past its 4-byte
//     header: nothing but the buffer checks ever touches them.
//   - After the switch check all six switches are down: the slave is station
//     63; the master sits at address 1.
#include "testbench/campaign/catalog_table.h"

#include "testbench/scenario/scenarios.h"

namespace {

// Puts a drafted fault on the station named "slave", the machine whose checks the catalog judges.
// The string is the same station name that raw scenario lines such as "station slave machine=2"
// and the with_line("slave", ...) expectations use, so a rename has to reach all of them. The
// draft is bound by const reference, which lets a row build it in place as a temporary, chain set,
// word or decimal on it, and hand it over within one expression.
fault_placement slave(const fault_draft& f) { return placed_fault("slave", f); }
// Puts the fault on the partner machine instead. The side matters as much as the fault kind,
// because the outcome moves with it. "network.transmit_fails" on the slave stops the run at
// ROW_TRANSMISSION, since its own message gets no acknowledgement. The same fault here leaves that
// check passing and is caught at ROW_RECEPTION, since now the messages towards the slave are
// missing. Choosing the wrong helper therefore still compiles but makes the row's expectation
// false.
fault_placement master(const fault_draft& f) { return placed_fault("master", f); }
// Puts the fault on the serial link. In these rows "a_to_b" runs from the slave to the master and
// "b_to_a" runs back. The "index" value counts bytes from 1 within one direction, and each text's
// end counts as a byte. The slave sends "XXX" and its end as bytes 1-4, "11111" and its end as
// 5-10, and another "XXX" as 11-14, so index 15 is the first '2' of "22222". The "text" value of
// link.lengthen counts whole texts: 1 is "XXX", 2 is "11111".
fault_placement cable(const fault_draft& f) { return placed_fault("cable", f); }

// The texts the operator sees, as the kit writes them.
constexpr const char MSG_FIRMWARE_TIMEOUT[] = "Timeout while waiting for firmware to initialise";
// Expected when the identity differs from the switch reading taken just before it, which is 63
// after the switch check. A failed command needs no case of its own, because its -1 differs from
// 63 just as 5 or the stale 42 does. The order of the two readings decides the text: if the switch
// reading itself fails, the row must expect MSG_FIRMWARE_TIMEOUT instead. A version byte that
// cannot be read is caught on the same row without a message, so that entry names no text.
constexpr const char MSG_IDENTITY_CRISIS[] = "Firmware seems to be suffering identity crisis";
// Needs at least two addresses that answer present. The master already answers at address 1, so
// one further card is enough, at 7 or at 40 in the rows that expect this text. The extra address
// must differ from 1, and also from 63, because the slave does not poll its own address and would
// never see a card there.
constexpr const char MSG_MULTIPLE_STATIONS[] = "multiple receiving stations found";
// Expected when no polled address gives the answer that counts as present. The causes look
// different on the wire but end alike: a poll that times out, a reply wait that gives -1, and a
// wrong reply byte. The coupling entry shows the last case: inverting bit 0 of the pending mark
// 0xFF leaves 0xFE, which no longer looks pending and is taken as the answer, yet does not mean
// present.
constexpr const char MSG_NO_STATION[] = "no other station found";
// Expected when the transmission status is 128 or more. The boundary is covered from both sides:
// 0x7F passes and 0x80 gives this text. 0xFF does not arrive here as 255, because it is also the
// pending mark; the reply wait turns it into -1, which is below 128. The slave halts on this
// verdict without waiting for the master's answer, so what the master shows depends on whether the
// alphabet reached it: an empty row 20 if it did, a timed-out receive if it waited in vain.
constexpr const char MSG_RETRY_EXCEEDED[] = "packetmover card transmission retry count exceeded";
// Expected when the status is below 128 and a complete answer arrives whose length is not three.
// The slave does not compare the letters: "xes" passes like "yes", while "ye" (2 characters),
// "load of rubbish" (15) and "load of old useless rubbish" (27) all end here. A transmission that
// gives -1 also takes this path, since -1 is below 128 and the slave goes on to wait for an
// answer.
constexpr const char MSG_DATA_ERRORS[] = "Transmission data errors - is cable upside down ?";
// Expected when the answer has no end within the slave's bounded wait, so there is no length to
// judge. That happens when nothing arrives, and also when the letters arrive but their end does
// not: inverting bit 0 turns the closing 0x00 into 0x01, and the text stays open. Both rows leave
// the direction towards the master intact, so the requests are served, the interrupt check passes,
// and no interrupt failure belongs in the expectation.
constexpr const char MSG_NO_ANSWER[] = "No answer from master station - check the coordination cable and the master";
// Expected when a receive socket's open answers something other than 0xFE, be it 0x01 or the -1 of
// a reply wait that ran out. Sockets 1, 2 and 3 have the ids 0x80, 0x90 and 0xA0. Which open fails
// decides the rest of the expectation: the interrupt check depends on socket 1, so silencing all
// opens also needs with_interrupt_failed, while a failure of socket 3 alone leaves the interrupt
// verdict good. The transmission check still passes in both rows, as it needs the master's socket,
// not the slave's.
constexpr const char MSG_SOCKET_SETUP[] = "Could not set up receive sockets properly";
// Expected when socket 1 does not become ready within the reception check's bounded re-reads. The
// interrupt check relies on a delivery to the same socket, so whatever keeps socket 1 empty has
// already failed that check. This is why each row with this text also carries
// with_interrupt_failed; leaving it out would contradict the earlier verdict on the screen.
constexpr const char MSG_MESSAGE_TIMEOUT[] = "Timeout while waiting for messages";
// Expected when socket 1 has become ready but a later collection runs out of reads. The row that
// uses it silences id 0x90, socket 2. Moving that fault to 0x80 would change the expectation
// twice: the check would stop earlier with MSG_MESSAGE_TIMEOUT, and the interrupt would fail as
// well.
constexpr const char MSG_RECEIVE_FAILED[] = "Could not receive message correctly";
// The switch check's instructions, trailing blank cut as the board reader cuts it.
constexpr const char MSG_SET_ALL_UP[] = " move all dip switches to up ( on ) setting - program waiting";
// Stands on the screen during the second of the switch check's two waits. The check first waits
// for the reading 0 (all six up) and then for 63 (all six down), because a switch that is down
// adds a 1 to the reading. A switch stuck up lets the first wait finish and hangs here; a switch
// stuck down never gives 0 and hangs under MSG_SET_ALL_UP. So does the reading with bit 6 set, as
// 64 or more can never be 0. Neither wait has a limit, so these rows need their own time bound.
constexpr const char MSG_TURN_DOWN[] = " turn down ( off ) the dip switches one by one";
// The master's row 20.
constexpr const char MASTER_NO_NODE[] = "unable to service transmission request - can't find node";
// Shown by the master when its receive ends without a message. It does not settle the slave's
// verdict, which follows from the transmission status. If no attempt was acknowledged, the status
// is 128 or more and the row pairs this text with MSG_RETRY_EXCEEDED. If the status was below 128,
// as with an acknowledged but undelivered message or a silent transmit command, the slave waits,
// gets "load of rubbish" and shows MSG_DATA_ERRORS.
constexpr const char MASTER_GET_TIMED_OUT[] = "get message timed out";
constexpr const char Q9_WARNING[] = "help, I'm trapped in a Q9 !";
// The 7 is part of the text, so three places have to agree: "machine=7" in the scenario line, this
// constant, and the cell literal behind the verdict. As with the other warning, four characters
// disappear under the verdict, here "the " with its blank, and "machine type 7: no interrupt !"
// remains. The whole text is 34 characters long, so from column 40 it fills columns 40 to 73 and
// is not cut at the screen's edge.
constexpr const char UNKNOWN_TYPE_WARNING_7[] = "the machine type 7: no interrupt !";
// Where the unsupported machine's warning stands on the slave's screen.
constexpr int WARNING_ROW = 15;

// Reasons that several entries share.
constexpr const char ALIASING[] = "both data patterns read back whatever cell an address reaches; the address pattern finds a "
                                  "pair holding the index written for another pair";
// Shared by the rows in which nothing gets from the slave to the master: no cable, a cable dead
// both ways, and one cut in that direction alone. They expect the same outcome because the missing
// requests decide it; the return direction plays no part. Both parts of the text belong together:
// the lost interrupt request gives with_interrupt_failed, and the unopened socket gives a status
// of 128 or more. The row "request-becomes-4" does not fit this reason, since there the interrupt
// request was still served.
constexpr const char DEAF_MASTER[] = "the master never hears a request: no interrupt comes (the run goes on), and the slave's "
                                     "message goes to a socket the master never opened, which refuses every attempt";

// Joins the shared reason with one worked address in brackets. The explicit std::string is needed
// because two character pointers cannot be added; the example must not be null. To check or write
// an example: pair p occupies addresses 2p and 2p+1, high byte first, and the last write to reach
// a cell wins. With A11 stuck at 1, address 0x000 reaches 0x800, the first byte of pair 0x400, so
// it reads 0x04 where 0x00 belongs. The data check misses this because within one pass all cells
// hold the same pattern.
std::string aliasing(const char* example) { return std::string(ALIASING) + " (" + example + ")"; }

} // namespace

// Builds the table on the first call and returns the same object on every later one. The language
// makes that first construction happen once, even if several threads call at the same time, and an
// exception thrown while building leaves the table unbuilt, so the next call tries again. The
// result is const: callers can read the rows and keep the reference, but cannot adapt an entry for
// one run without copying it.
const std::vector<catalog_row>& catalog_table() {
    // Fields are matched by position, so swapping two neighbouring texts, such as class and
    // description, still compiles. The fault field takes several forms: an empty string, one
    // placed fault, a plain scenario line, or a braced list that puts "bound 30s" before the
    // fault. An expectation names the check at which the run stops, so a fault that could disturb
    // several checks belongs to the earliest one that sees it. The interrupt check is the
    // exception: it fails and the run continues, hence with_interrupt_failed next to a later
    // verdict.
    static const std::vector<catalog_row> rows = {
        // name, class, what is broken,
        // its fault (a placed fault_draft) and scenario lines,
        // expected outcome, why

        // ---- nothing broken
        {"healthy", "none", "two healthy machines, one cable, the automatic operator",
         "",
         passes().with_cell(ROW_FIRMWARE, "passed  -  firmware version number 2B"), "every check finds what it looks for"},

        // ---- buffer memory: stuck-at bits
        {"buffer-stuck-0-first-pass", "buffer stuck-at", "bit 0 of buffer cell 0x123 stuck at 0",
         slave(fault_draft("buffer.stuck_bit").set("address", 0x123).set("bit", 0).set("value", 0)),
         caught_at(ROW_BUFFER_DATA), "bit 0 is 1 in 0xA5: the 0xA5 pass reads 0xA4 at 0x123"},
        {"buffer-stuck-1-second-pass", "buffer stuck-at", "bit 0 of buffer cell 0x123 stuck at 1",
         slave(fault_draft("buffer.stuck_bit").set("address", 0x123).set("bit", 0).set("value", 1)),
         caught_at(ROW_BUFFER_DATA), "bit 0 is 1 in 0xA5, so that pass reads right; the 0x5A pass reads 0x5B at 0x123"},
        {"buffer-stuck-1-first-cell", "buffer stuck-at", "bit 6 of the first buffer cell stuck at 1",
         slave(fault_draft("buffer.stuck_bit").set("address", 0x000).set("bit", 6).set("value", 1)),
         caught_at(ROW_BUFFER_DATA), "bit 6 is 0 in 0xA5: the first byte the 0xA5 pass reads is 0xE5"},
        {"buffer-stuck-0-last-cell", "buffer stuck-at", "bit 4 of the last buffer cell stuck at 0",
         slave(fault_draft("buffer.stuck_bit").set("address", 0xFFF).set("bit", 4).set("value", 0)),
         caught_at(ROW_BUFFER_DATA), "bit 4 is 0 in 0xA5, so that pass reads right; the last byte of the 0x5A pass reads 0x4A"},

        // ---- buffer memory: transition faults
        {"buffer-no-rise-first-pass", "buffer transition", "bit 2 of buffer cell 0x123 cannot rise",
         slave(fault_draft("buffer.no_rise").set("address", 0x123).set("bit", 2)),
         caught_at(ROW_BUFFER_DATA), "the 0xA5 pass must raise bit 2 from the power-on 0: it reads 0xA1"},
        {"buffer-no-rise-second-pass", "buffer transition", "bit 6 of buffer cell 0x123 cannot rise",
         slave(fault_draft("buffer.no_rise").set("address", 0x123).set("bit", 6)),
         caught_at(ROW_BUFFER_DATA), "bit 6 stays 0 through the 0xA5 pass; the 0x5A pass must raise it and reads 0x1A"},
        {"buffer-no-fall-second-pass", "buffer transition", "bit 7 of buffer cell 0x123 cannot fall",
         slave(fault_draft("buffer.no_fall").set("address", 0x123).set("bit", 7)),
         caught_at(ROW_BUFFER_DATA), "0xA5 raises bit 7, the 0x5A pass must clear it and reads 0xDA"},
        {"buffer-no-fall-address-check", "buffer transition", "bit 3 of buffer cell 0x123 cannot fall",
         slave(fault_draft("buffer.no_fall").set("address", 0x123).set("bit", 3)),
         caught_at(ROW_BUFFER_ADDRESS),
         "the data check only raises bit 3 (0 in 0xA5, 1 in 0x5A); the address pattern's 0x91 must clear it: 0x99 is read"},
        {"buffer-no-fall-escapes", "buffer transition", "bit 4 of buffer cell 0x123 cannot fall",
         slave(fault_draft("buffer.no_fall").set("address", 0x123).set("bit", 4)),
         escapes(), "bit 4 is raised by 0x5A and the address pattern's 0x91 keeps it 1: no write order ever asks it to fall, "
                    "and nothing later uses the cell"},

        // ---- buffer memory: address lines
        {"buffer-address-a0-stuck-0", "buffer address line", "address line A0 stuck at 0",
         slave(fault_draft("buffer.address_stuck").set("line", 0).set("value", 0)),
         caught_at(ROW_BUFFER_ADDRESS), aliasing("0x002 reads pair 1's low byte, 0x01")},
        {"buffer-address-a6-stuck-1", "buffer address line", "address line A6 stuck at 1",
         slave(fault_draft("buffer.address_stuck").set("line", 6).set("value", 1)),
         caught_at(ROW_BUFFER_ADDRESS), aliasing("0x001 reaches 0x041, which holds 0x20")},
        {"buffer-address-a11-stuck-1", "buffer address line", "address line A11 stuck at 1",
         slave(fault_draft("buffer.address_stuck").set("line", 11).set("value", 1)),
         caught_at(ROW_BUFFER_ADDRESS), aliasing("0x000 reaches 0x800, which holds 0x04")},
        {"buffer-address-short-a0-a1-or", "buffer address line", "address lines A0 and A1 shorted, a 1 wins",
         slave(fault_draft("buffer.address_short").set("a", 0).set("b", 1).word("wire", "or")),
         caught_at(ROW_BUFFER_ADDRESS), aliasing("0x001 reaches 0x003, which holds 0x01")},
        {"buffer-address-short-a3-a10-and", "buffer address line", "address lines A3 and A10 shorted, a 0 wins",
         slave(fault_draft("buffer.address_short").set("a", 3).set("b", 10).word("wire", "and")),
         caught_at(ROW_BUFFER_ADDRESS), aliasing("0x000 is last written from 0x400: 0x02")},

        // ---- buffer memory: data lines
        {"buffer-data-short-d3-d4-and", "buffer data line", "data lines D3 and D4 shorted, a 0 wins",
         slave(fault_draft("buffer.data_short").set("a", 3).set("b", 4).word("wire", "and")),
         caught_at(ROW_BUFFER_ADDRESS), "D3 and D4 are equal in 0xA5 and in 0x5A, so the data check passes; the address "
                                        "pattern's low byte 0x08 (at 0x011) reads 0x00"},
        {"buffer-data-short-d3-d4-or", "buffer data line", "data lines D3 and D4 shorted, a 1 wins",
         slave(fault_draft("buffer.data_short").set("a", 3).set("b", 4).word("wire", "or")),
         caught_at(ROW_BUFFER_ADDRESS),
         "D3 and D4 are equal in 0xA5 and in 0x5A, so the data check passes; the low byte 0x08 (at 0x011) reads 0x18"},
        {"buffer-data-short-d0-d1-and", "buffer data line", "data lines D0 and D1 shorted, a 0 wins",
         slave(fault_draft("buffer.data_short").set("a", 0).set("b", 1).word("wire", "and")),
         caught_at(ROW_BUFFER_DATA), "D0 is 1 and D1 is 0 in 0xA5: the first byte reads 0xA4"},
        {"buffer-data-short-d5-d6-or", "buffer data line", "data lines D5 and D6 shorted, a 1 wins",
         slave(fault_draft("buffer.data_short").set("a", 5).set("b", 6).word("wire", "or")),
         caught_at(ROW_BUFFER_DATA), "D5 is 1 and D6 is 0 in 0xA5: the first byte reads 0xE5"},

        // ---- buffer memory: coupling between cells
        {"buffer-coupling-aggressor-above", "buffer coupling", "a write to 0x124 inverts bit 0 of 0x123",
         slave(fault_draft("buffer.coupling").set("aggressor", 0x124).set("victim", 0x123).set("bit", 0).word("trigger", "write").word("effect", "invert")),
         caught_at(ROW_BUFFER_DATA), "0x124 is written after 0x123 and before the read-back: the 0xA5 pass reads 0xA4"},
        {"buffer-coupling-aggressor-above-set", "buffer coupling", "a write to 0x800 sets bit 1 of 0x123",
         slave(fault_draft("buffer.coupling").set("aggressor", 0x800).set("victim", 0x123).set("bit", 1).word("trigger", "write").word("effect", "set")),
         caught_at(ROW_BUFFER_DATA), "bit 1 is 0 in 0xA5, and 0x800 is written after 0x123: the 0xA5 pass reads 0xA7"},
        {"buffer-coupling-aggressor-above-change", "buffer coupling", "a change of 0x124 clears bit 7 of 0x123",
         slave(fault_draft("buffer.coupling").set("aggressor", 0x124).set("victim", 0x123).set("bit", 7).word("trigger", "change").word("effect", "clear")),
         caught_at(ROW_BUFFER_DATA), "0x124 changes from 0x00 to 0xA5 after 0x123 was written: the 0xA5 pass reads 0x25"},
        {"buffer-coupling-aggressor-below", "buffer coupling", "a write to 0x122 inverts bit 0 of 0x123",
         slave(fault_draft("buffer.coupling").set("aggressor", 0x122).set("victim", 0x123).set("bit", 0).word("trigger", "write").word("effect", "invert")),
         escapes(), "every pass writes 0x122 just before 0x123, which overwrites the damage, and reads before writing again; "
                    "nothing later uses either cell"},
        {"buffer-coupling-reply-status", "buffer coupling",
         "a write to 0x040 (socket 0's command block) inverts bit 0 of 0x250 (its reply status)",
         slave(fault_draft("buffer.coupling").set("aggressor", 0x040).set("victim", 0x250).set("bit", 0).word("trigger", "write").word("effect", "invert")),
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION),
         "the aggressor lies below the victim, so both buffer checks pass; every command then writes its code over the "
         "pending mark, which reads 0xFE at once, and the host takes its second read as the answer: a command the firmware "
         "answers within those two reads still gives its answer, but a poll waits on the network and gives 0xFE, so no "
         "station is present"},

        // ---- the 6801's RAM cell and version byte
        {"cpu-stuck-0", "6801 RAM", "bit 3 of 6801 RAM cell 0xE1 stuck at 0",
         slave(fault_draft("cpu.stuck_bit").set("address", 0xE1).set("bit", 3).set("value", 0)),
         caught_at(ROW_6801_RAM), "the value 0x08 reads back 0x00"},
        {"cpu-stuck-1", "6801 RAM", "bit 5 of 6801 RAM cell 0xE1 stuck at 1",
         slave(fault_draft("cpu.stuck_bit").set("address", 0xE1).set("bit", 5).set("value", 1)),
         caught_at(ROW_6801_RAM), "the value 0x00 reads back 0x20"},
        {"cpu-no-rise", "6801 RAM", "bit 2 of 6801 RAM cell 0xE1 cannot rise",
         slave(fault_draft("cpu.no_rise").set("address", 0xE1).set("bit", 2)),
         caught_at(ROW_6801_RAM), "the value 0x04 reads back 0x00"},
        {"cpu-no-fall-bit-0", "6801 RAM", "bit 0 of 6801 RAM cell 0xE1 cannot fall",
         slave(fault_draft("cpu.no_fall").set("address", 0xE1).set("bit", 0)),
         caught_at(ROW_6801_RAM), "after 0x01 the value 0x02 reads back 0x03"},
        {"cpu-no-fall-bit-7", "6801 RAM", "bit 7 of 6801 RAM cell 0xE1 cannot fall",
         slave(fault_draft("cpu.no_fall").set("address", 0xE1).set("bit", 7)),
         escapes(), "the values run upwards: bit 7 rises at 0x80 and every later value keeps it; it must fall only at the "
                    "restore of the saved 0x00, which is never read back"},
        {"cpu-holds-ff", "6801 RAM", "6801 RAM cell 0xE1 holds 0xFF at power-on",
         slave(fault_draft("cpu.initial").set("address", 0xE1).set("value", 0xFF)),
         caught_at(ROW_6801_RAM),
         "the first read answers 0xFF, which cannot be told from a pending reply: it ends in -1 after the full wait"},
        {"cpu-other-cell", "6801 RAM", "bit 0 of 6801 RAM cell 0xE2 stuck at 1",
         slave(fault_draft("cpu.stuck_bit").set("address", 0xE2).set("bit", 0).set("value", 1)),
         escapes(), "the check tests the one cell 0xE1"},

        // ---- firmware and switches
        {"firmware-never-ready", "firmware", "the card never shows ready",
         slave(fault_draft("firmware.never_ready")),
         caught_at(ROW_6801_RAM), "the first check to ring the doorbell is the 6801 RAM check: every command gives -1"},
        {"firmware-first-byte-only", "firmware", "the card takes one doorbell byte, then is never ready",
         slave(fault_draft("firmware.first_byte_only")),
         caught_at(ROW_6801_RAM), "the first command's second doorbell byte is never taken: every command gives -1"},
        {"firmware-silent", "firmware", "the firmware answers no command",
         slave(fault_draft("firmware.never_answers").any("command")),
         caught_at(ROW_6801_RAM), "every memory command ends in the reply wait's -1"},
        {"firmware-silent-memory", "firmware", "the firmware never answers the memory command",
         slave(fault_draft("firmware.never_answers").set("command", 0x08)),
         caught_at(ROW_6801_RAM), "every read and write of 0xE1 ends in the reply wait's -1"},
        {"switches-read-fails", "firmware", "the firmware never answers the switch command",
         slave(fault_draft("switches.read_fails")),
         caught_at(ROW_DIP_SWITCHES), "the switch check's first reading gives -1"},
        {"switches-fail-once-down", "firmware", "the firmware stalls on the switch command once it has reported all six down",
         slave(fault_draft("switches.read_fails_once_down")),
         caught_at(ROW_FIRMWARE, MSG_FIRMWARE_TIMEOUT),
         "the switch check ends on the reading 63; the firmware check's reading, the next command, gives -1"},
        {"firmware-silent-identity", "firmware", "the firmware never answers the identity command",
         slave(fault_draft("firmware.never_answers").set("command", 0x01)),
         caught_at(ROW_FIRMWARE, MSG_IDENTITY_CRISIS), "a failed identity (-1) differs from the switch reading 63"},
        {"firmware-fixed-identity", "firmware", "the firmware's identity answers 5",
         slave(fault_draft("firmware.identity").decimal("value", 5)),
         caught_at(ROW_FIRMWARE, MSG_IDENTITY_CRISIS), "5 differs from the switch reading 63"},
        {"firmware-stale-identity", "firmware", "the identity keeps the power-on switch setting",
         slave(fault_draft("firmware.identity_stale")),
         caught_at(ROW_FIRMWARE, MSG_IDENTITY_CRISIS), "the card powered on at 0x2A (42); the switch check leaves it at 63"},
        {"firmware-identity-63", "firmware", "the firmware's identity answers 63",
         slave(fault_draft("firmware.identity").decimal("value", 63)),
         escapes(), "the identity is compared once, with every switch down: a firmware stuck at 63 agrees"},
        {"firmware-version-unreadable", "firmware", "the version byte at 0xF800 reads 0xFF",
         slave(fault_draft("cpu.version").set("value", 0xFF)),
         caught_at(ROW_FIRMWARE), "0xFF cannot be told from a pending reply: the version read gives -1, with no message"},
        {"firmware-version-a", "firmware", "firmware version 0x0A",
         slave(fault_draft("cpu.version").set("value", 0x0A)),
         passes().with_cell(ROW_FIRMWARE, "passed  -  firmware version number A"),
         "any readable version passes; it shows in upper-case hexadecimal without leading zeros"},
        {"firmware-silent-poll", "firmware", "the firmware never answers a poll",
         slave(fault_draft("firmware.never_answers").set("command", 0x02)),
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION), "every poll gives -1, which does not count as present"},
        {"firmware-silent-open", "firmware", "the firmware never answers a socket open",
         slave(fault_draft("firmware.never_answers").set("command", 0xF0)),
         caught_at(ROW_RECEPTION, MSG_SOCKET_SETUP).with_interrupt_failed(),
         "socket 1 never opens: the master's message is refused, no interrupt comes (the run goes on), and the reception "
         "check's first open gives -1"},
        {"firmware-silent-transmit", "firmware", "the firmware never answers a transmission",
         slave(fault_draft("firmware.never_answers").set("command", 0x40)),
         caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS).with_master(MASTER_GET_TIMED_OUT),
         "the transmission gives -1, which is below 128, so the slave waits for the answer; nothing was sent, the master's "
         "receive times out and it answers \"load of rubbish\""},

        {"transmit-status-7f", "firmware", "every transmission answers the status 0x7F",
         slave(fault_draft("firmware.transmit_status").set("value", 0x7F)),
         passes(), "0x7F is below 128, and no caller tells the values below it apart: the slave waits for the master's "
                   "answer, and the alphabet arrived whole"},
        {"transmit-status-80", "firmware", "every transmission answers the status 0x80",
         slave(fault_draft("firmware.transmit_status").set("value", 0x80)),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_master(""),
         "0x80 is the least status of exhausted retries; the master took the alphabet whole and shows nothing"},
        {"transmit-status-ff", "firmware", "every transmission answers the status 0xFF",
         slave(fault_draft("firmware.transmit_status").set("value", 0xFF)),
         caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS).with_master(""),
         "0xFF is the pending mark: the reply wait runs out after 1000 reads and gives -1, which is below 128, so the "
         "slave does not report the retries and waits for the answer; the master took the alphabet and answered \"yes\" "
         "during that wait, and its four characters met a receive FIFO of three: the end overwrites the 's', and \"ye\" "
         "is two characters long"},

        // ---- switches (a run that waits for ever has shown all it will after 30 s)
        {"switch-stuck-down", "switches", "switch 3 stays down",
         {"bound 30s", slave(fault_draft("switches.stuck").set("switch", 3).word("position", "down"))},
         hangs_in(ROW_DIP_SWITCHES, MSG_SET_ALL_UP), "the reading never comes to 0, and the switch check waits without limit"},
        {"switch-stuck-up", "switches", "switch 4 stays up",
         {"bound 30s", slave(fault_draft("switches.stuck").set("switch", 4).word("position", "up"))},
         hangs_in(ROW_DIP_SWITCHES, MSG_TURN_DOWN), "the reading never comes to 63, and the switch check waits without limit"},
        {"switch-reply-above-63", "switches", "the switch command answers bit 6 set: 64 and more",
         {"bound 30s", slave(fault_draft("switches.high_bits").set("bits", 0x40))},
         hangs_in(ROW_DIP_SWITCHES, MSG_SET_ALL_UP),
         "the card's answer goes to the check as it came: the first reading, 64, is no failure, and the wait for all six "
         "up needs a reading of 0, which never comes"},

        // ---- the card network
        {"master-absent", "network", "no master machine on the bench",
         "station master absent",
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION), "no address answers present"},
        {"master-switched-off", "network", "the master's card is on the network, switched off",
         "station master power=off",
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION), "a card switched off answers no poll"},
        {"slave-off-network", "network", "the slave's card is not on the network",
         slave(fault_draft("network.absent")),
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION), "no poll of the slave's card reaches anyone"},
        {"master-at-slave-address", "network", "the master's switches are set to 63, the slave's final address",
         "station master switches=63",
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION),
         "a card does not poll its own address onto the network, so the master at 63 is never asked"},
        {"extra-card", "network", "a third card, with no program, at address 7",
         "station extra program=none switches=7",
         caught_at(ROW_NETWORK_ECHO, MSG_MULTIPLE_STATIONS), "addresses 1 and 7 both answer present"},
        {"extra-station-fault", "network", "one more card answering polls at address 40",
         slave(fault_draft("network.extra_station").set("address", 40)),
         caught_at(ROW_NETWORK_ECHO, MSG_MULTIPLE_STATIONS), "addresses 1 and 40 both answer present"},
        {"poll-answers-lost", "network", "every poll answer to the slave is lost",
         slave(fault_draft("network.lose_frame").word("kind", "poll_answer").word("direction", "in")),
         caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION), "every poll runs into its time-out"},
        {"master-cannot-find-slave", "network", "every poll the master sends is lost",
         master(fault_draft("network.lose_frame").word("kind", "poll")),
         caught_at(ROW_RECEPTION, MSG_MESSAGE_TIMEOUT).with_interrupt_failed().with_master(MASTER_NO_NODE),
         "the master's search finds no station, so it sends neither the interrupt's message nor the four reception "
         "messages; the transmission needs no search"},
        {"slave-transmit-fails", "network", "no message frame leaves the slave's card",
         slave(fault_draft("network.transmit_fails")),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_master(MASTER_GET_TIMED_OUT),
         "no attempt is acknowledged: the status is 0x80 or more; the master, its socket open, waits for a message that "
         "never comes, and its receive runs out of reads after the slave has halted"},
        {"first-message-lost", "network", "the slave's first message frame is lost",
         slave(fault_draft("network.lose_frame").word("kind", "message").set("index", 1)),
         passes(), "the card sends an unacknowledged message again: the second attempt arrives and the status is below "
                   "128; a lost frame that the card recovers is no fault of the card"},
        {"acks-lost", "network", "every acknowledgement to the slave is lost",
         slave(fault_draft("network.lose_frame").word("kind", "ack").word("direction", "in")),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_master(""),
         "the master takes the message, but no attempt is acknowledged: the status is 0x80 or more; the master's row 20 "
         "stays empty, since its alphabet arrived whole (its \"yes\" goes to a slave that has halted)"},
        {"message-corrupted", "network", "the fourth letter of the slave's message is changed on its way",
         slave(fault_draft("network.corrupt_frame").word("kind", "message").set("byte", 3)),
         caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS).with_master("data error at 3 d - e"),
         "the master finds 'e' where 'd' belongs and answers \"load of old useless rubbish\""},
        {"message-cut-short", "network", "the slave's message loses its last six letters on its way",
         slave(fault_draft("network.shorten_frame").word("kind", "message").set("keep", 20)),
         caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS).with_master("data error at 20 u -"),
         "20 letters arrive and are acknowledged; the master clears its buffer before each receive, so the first missing "
         "position holds 0x00 (shown as nothing), not a letter of an earlier message"},
        {"received-texts-corrupted", "network", "the first letter of every message the slave's card receives is changed",
         slave(fault_draft("network.corrupt_frame").word("kind", "message").word("direction", "in").set("byte", 0)),
         escapes(), "the slave never compares the texts it receives: the interrupt and the four messages still arrive"},
        {"master-transmit-fails", "network", "no message frame leaves the master's card",
         master(fault_draft("network.transmit_fails")),
         caught_at(ROW_RECEPTION, MSG_MESSAGE_TIMEOUT).with_interrupt_failed(),
         "the interrupt's message never arrives (the run goes on), the slave's own transmission is fine, and socket 1 "
         "stays empty through 20000 re-reads"},
        {"irq-dead", "network", "the slave card's interrupt line never rises",
         slave(fault_draft("irq.dead")),
         interrupt_fails(), "the message arrives but raises no interrupt; the interrupt check lets the run go on"},
        {"socket-3-open-fails", "network", "the slave's card cannot open receive socket 3",
         slave(fault_draft("socket.open_fails").set("id", 0xA0)),
         caught_at(ROW_RECEPTION, MSG_SOCKET_SETUP), "the third open answers 0x01 instead of 0xFE"},
        {"socket-1-never-delivers", "network", "the slave's socket 1 takes messages and delivers none",
         slave(fault_draft("socket.never_delivers").set("id", 0x80)),
         caught_at(ROW_RECEPTION, MSG_MESSAGE_TIMEOUT).with_interrupt_failed(),
         "no delivery, so no interrupt (the run goes on); socket 1 never becomes ready"},
        {"socket-2-never-delivers", "network", "the slave's socket 2 takes messages and delivers none",
         slave(fault_draft("socket.never_delivers").set("id", 0x90)),
         caught_at(ROW_RECEPTION, MSG_RECEIVE_FAILED), "socket 1 is ready, but collecting socket 2 runs out of reads"},
        {"master-socket-never-delivers", "network", "the master's socket 1 takes messages and delivers none",
         master(fault_draft("socket.never_delivers").set("id", 0x80)),
         caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS).with_master(MASTER_GET_TIMED_OUT),
         "the message is acknowledged, so the slave waits for the answer; the master's receive times out and it answers "
         "\"load of rubbish\""},
        {"master-socket-open-fails", "network", "the master's card cannot open receive socket 1",
         master(fault_draft("socket.open_fails").set("id", 0x80)),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_master(MASTER_GET_TIMED_OUT),
         "the master's socket stays closed, so its card refuses every attempt; the master's receive fails at its first read"},

        // ---- the coordination link
        {"cable-missing", "link", "no serial cable between the two machines",
         "cable absent",
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_interrupt_failed(), DEAF_MASTER},
        {"cable-fault-absent", "link", "the cable carries nothing either way",
         cable(fault_draft("link.absent")),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_interrupt_failed(), DEAF_MASTER},
        {"cable-cut-slave-to-master", "link", "the cable carries nothing from the slave to the master",
         cable(fault_draft("link.cut").word("direction", "a_to_b")),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED).with_interrupt_failed(), DEAF_MASTER},
        {"cable-cut-master-to-slave", "link", "the cable carries nothing from the master to the slave",
         cable(fault_draft("link.cut").word("direction", "b_to_a")),
         caught_at(ROW_TRANSMISSION, MSG_NO_ANSWER),
         "the master serves every request, but its \"yes\" never arrives: the slave's bounded wait for the answer runs out"},
        {"answer-letter-flipped", "link", "the first character of the master's answer arrives with bit 0 inverted",
         cable(fault_draft("link.flip_bit").word("direction", "b_to_a").set("bit", 0).set("index", 1)),
         escapes(), "\"xes\" is three characters long, and the slave judges the answer by its length alone"},
        {"answer-end-flipped", "link", "the end of the master's answer arrives as 0x01",
         cable(fault_draft("link.flip_bit").word("direction", "b_to_a").set("bit", 0).set("index", 4)),
         caught_at(ROW_TRANSMISSION, MSG_NO_ANSWER), "the answer never ends: the slave's bounded wait runs out"},
        {"request-joined", "link", "the end of the first \"XXX\" is lost",
         cable(fault_draft("link.drop").word("direction", "a_to_b").set("index", 4)),
         interrupt_fails(), "\"XXX11111\" arrives as one text of 8 characters, which is no request; the later requests are whole"},
        {"request-digit-changed", "link", "the first character of \"11111\" arrives as '0'",
         cable(fault_draft("link.flip_bit").word("direction", "a_to_b").set("bit", 0).set("index", 5)),
         interrupt_fails(), "\"01111\" is no request: no interrupt comes, and the run goes on"},
        {"request-tail-changed", "link", "the second character of \"11111\" arrives as '0'",
         cable(fault_draft("link.flip_bit").word("direction", "a_to_b").set("bit", 0).set("index", 6)),
         escapes(), "the master reads only a request's first character"},
        {"request-becomes-4", "link", "the first character of \"22222\" arrives as '4'",
         cable(fault_draft("link.replace_byte").word("direction", "a_to_b").set("value", 0x34).set("index", 15)),
         caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED),
         "request 4 starts nothing: the master never opens its socket, which refuses every attempt"},

        {"request-lengthened-96", "link", "\"11111\" arrives as 96 characters '1'",
         cable(fault_draft("link.lengthen").word("direction", "a_to_b").set("text", 2).set("length", 96).set("fill", 0x31)),
         interrupt_fails(), "the master keeps the first 95 characters and takes the length 95, which is no request: no "
                            "interrupt comes; the later requests are whole"},
        {"request-lengthened-200", "link", "\"11111\" arrives as 200 characters '1'",
         cable(fault_draft("link.lengthen").word("direction", "a_to_b").set("text", 2).set("length", 200).set("fill", 0x31)),
         interrupt_fails(), "the characters past the 95th all land on index 95 and the length stays 95: no request, and "
                            "nothing beyond the link buffer is touched, so the master serves the later requests"},

        // ---- the machines
        {"slave-q9", "machine", "the slave is a machine of type 2",
         "station slave machine=2",
         interrupt_fails()
             .with_line("slave", WARNING_ROW, Q9_WARNING)
             .with_cell(ROW_INTERRUPT, "***  failed  *** , I'm trapped in a Q9 !"),
         "the card line is not unmasked on this type; the second set-up writes the warning again from column 40 of row 12, "
         "behind the verdict"},
        {"slave-unknown-type", "machine", "the slave is a machine of type 7",
         "station slave machine=7",
         interrupt_fails()
             .with_line("slave", WARNING_ROW, UNKNOWN_TYPE_WARNING_7)
             .with_cell(ROW_INTERRUPT, "***  failed  *** machine type 7: no interrupt !"),
         "no interrupt controller is known for the type: the card line is never unmasked; the second set-up writes the "
         "warning again from column 40 of row 12, behind the verdict, and it ends before column 80"},
        {"slave-type-1", "machine", "the slave is a machine of type 1",
         "station slave machine=1",
         passes(), "type 1 has its controller at 0x68/0x6A and the card on mask bit 0x20"},
        {"master-q9", "machine", "the master is a machine of type 2",
         "station master machine=2",
         passes(), "the master never unmasks its card line; only its warning differs"},
    };
    // Returning a reference is sound because the vector is static and outlives the call. Nothing
    // adds or removes rows after construction, so pointers and iterators to single entries stay
    // valid between calls as well. That would stop being true if rows were ever appended at run
    // time, since a growing vector moves its elements.
    return rows;
}
