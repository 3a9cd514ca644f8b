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
#include "testbench/campaign/catalog.h"

#include "testbench/scenario/scenarios.h"

using namespace sim;

namespace {

// The texts the operator sees, as the kit writes them.
constexpr const char MSG_NONE[] = "";
constexpr const char MSG_FIRMWARE_TIMEOUT[] = "Timeout while waiting for firmware to initialise";
constexpr const char MSG_IDENTITY_CRISIS[] = "Firmware seems to be suffering identity crisis";
constexpr const char MSG_MULTIPLE_STATIONS[] = "multiple receiving stations found";
constexpr const char MSG_NO_STATION[] = "no other station found";
constexpr const char MSG_RETRY_EXCEEDED[] = "packetmover card transmission retry count exceeded";
constexpr const char MSG_DATA_ERRORS[] = "Transmission data errors - is cable upside down ?";
constexpr const char MSG_NO_ANSWER[] = "No answer from master station - check the coordination cable and the master";
constexpr const char MSG_SOCKET_SETUP[] = "Could not set up receive sockets properly";
constexpr const char MSG_MESSAGE_TIMEOUT[] = "Timeout while waiting for messages";
constexpr const char MSG_RECEIVE_FAILED[] = "Could not receive message correctly";
// The switch check's instructions, trailing blank cut as the board reader cuts it.
constexpr const char MSG_SET_ALL_UP[] = " move all dip switches to up ( on ) setting - program waiting";
constexpr const char MSG_TURN_DOWN[] = " turn down ( off ) the dip switches one by one";
// The master's row 20.
constexpr const char MASTER_NO_NODE[] = "unable to service transmission request - can't find node";
constexpr const char MASTER_GET_TIMED_OUT[] = "get message timed out";
constexpr const char Q9_WARNING[] = "help, I'm trapped in a Q9 !";

constexpr int ROW_BUFFER_DATA = 5;
constexpr int ROW_BUFFER_ADDRESS = 6;
constexpr int ROW_6801_RAM = 7;
constexpr int ROW_DIP_SWITCHES = 9;
constexpr int ROW_FIRMWARE = 10;
constexpr int ROW_NETWORK_ECHO = 11;
constexpr int ROW_INTERRUPT = 12;
constexpr int ROW_TRANSMISSION = 13;
constexpr int ROW_RECEPTION = 14;
constexpr int WARNING_ROW = 15;

// A run that waits for ever has shown all it will by then.
constexpr const char HANG_BOUND[] = "bound 30s\n";

expected_outcome every_row(verdict v, outcome_kind kind, std::string reason) {
    expected_outcome e;
    e.kind = kind;
    e.rows.fill(v);
    e.reason = std::move(reason);
    return e;
}

expected_outcome passes(std::string reason) { return every_row(verdict::passed, outcome_kind::passes, std::move(reason)); }

expected_outcome escapes(std::string reason) { return every_row(verdict::passed, outcome_kind::escapes, std::move(reason)); }

// Rows before `row` passed, `row` shows `v`, the rows after it not done.
expected_outcome stopped_in(int row, verdict v, outcome_kind kind, std::string message, std::string reason) {
    expected_outcome e = every_row(verdict::passed, kind, std::move(reason));
    const int at = board_index(row);
    for (std::size_t i = static_cast<std::size_t>(at); i < BOARD_ROW_COUNT; ++i)
        e.rows[i] = verdict::not_done;
    e.rows[static_cast<std::size_t>(at)] = v;
    e.message = std::move(message);
    return e;
}

expected_outcome caught_at(int row, std::string message, std::string reason) {
    return stopped_in(row, verdict::failed, outcome_kind::caught, std::move(message), std::move(reason));
}

expected_outcome hangs_in(int row, std::string message, std::string reason) {
    return stopped_in(row, verdict::testing, outcome_kind::hangs, std::move(message), std::move(reason));
}

// Only the interrupt check fails and lets the run go on.
expected_outcome interrupt_fails(std::string reason) {
    expected_outcome e = every_row(verdict::passed, outcome_kind::caught, std::move(reason));
    e.rows[static_cast<std::size_t>(board_index(ROW_INTERRUPT))] = verdict::failed;
    return e;
}

expected_outcome also_failed(expected_outcome e, int row) {
    e.rows[static_cast<std::size_t>(board_index(row))] = verdict::failed;
    return e;
}

expected_outcome with_master(expected_outcome e, std::string row20) {
    e.master_row20_matters = true;
    e.master_row20 = std::move(row20);
    return e;
}

expected_outcome with_cell(expected_outcome e, int row, std::string text) {
    e.cells.push_back({row, std::move(text)});
    return e;
}

expected_outcome with_line(expected_outcome e, std::string station, int row, std::string text) {
    e.lines.push_back({std::move(station), row, std::move(text)});
    return e;
}

std::string slave_fault(std::string_view spec) { return "fault slave:" + std::string(spec) + "\n"; }
std::string master_fault(std::string_view spec) { return "fault master:" + std::string(spec) + "\n"; }
std::string cable_fault_line(std::string_view spec) { return "fault cable:" + std::string(spec) + "\n"; }

std::vector<catalog_entry> build_catalog() {
    std::vector<catalog_entry> c;
    auto add = [&c](std::string name, std::string cls, std::string description, std::string text, expected_outcome e) {
        c.push_back({std::move(name), std::move(cls), std::move(description), std::move(text), std::move(e)});
    };

    // ---- nothing broken
    add("healthy", "none", "two healthy machines, one cable, the automatic operator", "",
        with_cell(passes("every check finds what it looks for"), ROW_FIRMWARE, "passed  -  firmware version number 2B"));

    // ---- buffer memory: stuck-at bits
    const std::string stuck = "buffer stuck-at";
    add("buffer-stuck-0-first-pass", stuck, "bit 0 of buffer cell 0x123 stuck at 0",
        slave_fault("buffer.stuck_bit:address=0x123,bit=0,value=0"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "bit 0 is 1 in 0xA5: the 0xA5 pass reads 0xA4 at 0x123"));
    add("buffer-stuck-1-second-pass", stuck, "bit 0 of buffer cell 0x123 stuck at 1",
        slave_fault("buffer.stuck_bit:address=0x123,bit=0,value=1"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "bit 0 is 1 in 0xA5, so that pass reads right; the 0x5A pass reads 0x5B at 0x123"));
    add("buffer-stuck-1-first-cell", stuck, "bit 6 of the first buffer cell stuck at 1",
        slave_fault("buffer.stuck_bit:address=0x000,bit=6,value=1"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "bit 6 is 0 in 0xA5: the first byte the 0xA5 pass reads is 0xE5"));
    add("buffer-stuck-0-last-cell", stuck, "bit 4 of the last buffer cell stuck at 0",
        slave_fault("buffer.stuck_bit:address=0xFFF,bit=4,value=0"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "bit 4 is 0 in 0xA5, so that pass reads right; the last byte of the 0x5A pass reads 0x4A"));

    // ---- buffer memory: transition faults
    const std::string transition = "buffer transition";
    add("buffer-no-rise-first-pass", transition, "bit 2 of buffer cell 0x123 cannot rise",
        slave_fault("buffer.no_rise:address=0x123,bit=2"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "the 0xA5 pass must raise bit 2 from the power-on 0: it reads 0xA1"));
    add("buffer-no-rise-second-pass", transition, "bit 6 of buffer cell 0x123 cannot rise",
        slave_fault("buffer.no_rise:address=0x123,bit=6"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "bit 6 stays 0 through the 0xA5 pass; the 0x5A pass must raise it and reads 0x1A"));
    add("buffer-no-fall-second-pass", transition, "bit 7 of buffer cell 0x123 cannot fall",
        slave_fault("buffer.no_fall:address=0x123,bit=7"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "0xA5 raises bit 7, the 0x5A pass must clear it and reads 0xDA"));
    add("buffer-no-fall-address-check", transition, "bit 3 of buffer cell 0x123 cannot fall",
        slave_fault("buffer.no_fall:address=0x123,bit=3"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE,
                  "the data check only raises bit 3 (0 in 0xA5, 1 in 0x5A); the address pattern's 0x91 must clear it: 0x99 is read"));
    add("buffer-no-fall-escapes", transition, "bit 4 of buffer cell 0x123 cannot fall",
        slave_fault("buffer.no_fall:address=0x123,bit=4"),
        escapes("bit 4 is raised by 0x5A and the address pattern's 0x91 keeps it 1: no write order ever asks it to fall, "
                "and nothing later uses the cell"));

    // ---- buffer memory: address lines
    const std::string address = "buffer address line";
    const std::string aliasing = "both data patterns read back whatever cell an address reaches; the address pattern finds a pair "
                                 "holding the index written for another pair";
    add("buffer-address-a0-stuck-0", address, "address line A0 stuck at 0", slave_fault("buffer.address_stuck:line=0,value=0"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE, aliasing + " (0x002 reads pair 1's low byte, 0x01)"));
    add("buffer-address-a6-stuck-1", address, "address line A6 stuck at 1", slave_fault("buffer.address_stuck:line=6,value=1"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE, aliasing + " (0x001 reaches 0x041, which holds 0x20)"));
    add("buffer-address-a11-stuck-1", address, "address line A11 stuck at 1", slave_fault("buffer.address_stuck:line=11,value=1"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE, aliasing + " (0x000 reaches 0x800, which holds 0x04)"));
    add("buffer-address-short-a0-a1-or", address, "address lines A0 and A1 shorted, a 1 wins",
        slave_fault("buffer.address_short:a=0,b=1,wire=or"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE, aliasing + " (0x001 reaches 0x003, which holds 0x01)"));
    add("buffer-address-short-a3-a10-and", address, "address lines A3 and A10 shorted, a 0 wins",
        slave_fault("buffer.address_short:a=3,b=10,wire=and"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE, aliasing + " (0x000 is last written from 0x400: 0x02)"));

    // ---- buffer memory: data lines
    const std::string data = "buffer data line";
    add("buffer-data-short-d3-d4-and", data, "data lines D3 and D4 shorted, a 0 wins", slave_fault("buffer.data_short:a=3,b=4,wire=and"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE,
                  "D3 and D4 are equal in 0xA5 and in 0x5A, so the data check passes; the address pattern's low byte 0x08 "
                  "(at 0x011) reads 0x00"));
    add("buffer-data-short-d3-d4-or", data, "data lines D3 and D4 shorted, a 1 wins", slave_fault("buffer.data_short:a=3,b=4,wire=or"),
        caught_at(ROW_BUFFER_ADDRESS, MSG_NONE,
                  "D3 and D4 are equal in 0xA5 and in 0x5A, so the data check passes; the low byte 0x08 (at 0x011) reads 0x18"));
    add("buffer-data-short-d0-d1-and", data, "data lines D0 and D1 shorted, a 0 wins", slave_fault("buffer.data_short:a=0,b=1,wire=and"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "D0 is 1 and D1 is 0 in 0xA5: the first byte reads 0xA4"));
    add("buffer-data-short-d5-d6-or", data, "data lines D5 and D6 shorted, a 1 wins", slave_fault("buffer.data_short:a=5,b=6,wire=or"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "D5 is 1 and D6 is 0 in 0xA5: the first byte reads 0xE5"));

    // ---- buffer memory: coupling between cells
    const std::string coupling = "buffer coupling";
    add("buffer-coupling-aggressor-above", coupling, "a write to 0x124 inverts bit 0 of 0x123",
        slave_fault("buffer.coupling:aggressor=0x124,victim=0x123,bit=0,trigger=write,effect=invert"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "0x124 is written after 0x123 and before the read-back: the 0xA5 pass reads 0xA4"));
    add("buffer-coupling-aggressor-above-set", coupling, "a write to 0x800 sets bit 1 of 0x123",
        slave_fault("buffer.coupling:aggressor=0x800,victim=0x123,bit=1,trigger=write,effect=set"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "bit 1 is 0 in 0xA5, and 0x800 is written after 0x123: the 0xA5 pass reads 0xA7"));
    add("buffer-coupling-aggressor-above-change", coupling, "a change of 0x124 clears bit 7 of 0x123",
        slave_fault("buffer.coupling:aggressor=0x124,victim=0x123,bit=7,trigger=change,effect=clear"),
        caught_at(ROW_BUFFER_DATA, MSG_NONE, "0x124 changes from 0x00 to 0xA5 after 0x123 was written: the 0xA5 pass reads 0x25"));
    add("buffer-coupling-aggressor-below", coupling, "a write to 0x122 inverts bit 0 of 0x123",
        slave_fault("buffer.coupling:aggressor=0x122,victim=0x123,bit=0,trigger=write,effect=invert"),
        escapes("every pass writes 0x122 just before 0x123, which overwrites the damage, and reads before writing again; "
                "nothing later uses either cell"));
    add("buffer-coupling-reply-status", coupling, "a write to 0x040 (socket 0's command block) inverts bit 0 of 0x250 (its reply status)",
        slave_fault("buffer.coupling:aggressor=0x040,victim=0x250,bit=0,trigger=write,effect=invert"),
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION,
                  "the aggressor lies below the victim, so both buffer checks pass; every command then writes its code "
                  "over the pending mark, which reads 0xFE at once, and the host takes its second read as the answer: a "
                  "command the firmware answers within those two reads still gives its answer, but a poll waits on the "
                  "network and gives 0xFE, so no station is present"));

    // ---- the 6801's RAM cell and version byte
    const std::string cpu = "6801 RAM";
    add("cpu-stuck-0", cpu, "bit 3 of 6801 RAM cell 0xE1 stuck at 0", slave_fault("cpu.stuck_bit:address=0xE1,bit=3,value=0"),
        caught_at(ROW_6801_RAM, MSG_NONE, "the value 0x08 reads back 0x00"));
    add("cpu-stuck-1", cpu, "bit 5 of 6801 RAM cell 0xE1 stuck at 1", slave_fault("cpu.stuck_bit:address=0xE1,bit=5,value=1"),
        caught_at(ROW_6801_RAM, MSG_NONE, "the value 0x00 reads back 0x20"));
    add("cpu-no-rise", cpu, "bit 2 of 6801 RAM cell 0xE1 cannot rise", slave_fault("cpu.no_rise:address=0xE1,bit=2"),
        caught_at(ROW_6801_RAM, MSG_NONE, "the value 0x04 reads back 0x00"));
    add("cpu-no-fall-bit-0", cpu, "bit 0 of 6801 RAM cell 0xE1 cannot fall", slave_fault("cpu.no_fall:address=0xE1,bit=0"),
        caught_at(ROW_6801_RAM, MSG_NONE, "after 0x01 the value 0x02 reads back 0x03"));
    add("cpu-no-fall-bit-7", cpu, "bit 7 of 6801 RAM cell 0xE1 cannot fall", slave_fault("cpu.no_fall:address=0xE1,bit=7"),
        escapes("the values run upwards: bit 7 rises at 0x80 and every later value keeps it; it must fall only at the "
                "restore of the saved 0x00, which is never read back"));
    add("cpu-holds-ff", cpu, "6801 RAM cell 0xE1 holds 0xFF at power-on", slave_fault("cpu.initial:address=0xE1,value=0xFF"),
        caught_at(ROW_6801_RAM, MSG_NONE,
                  "the first read answers 0xFF, which cannot be told from a pending reply: it ends in -1 after the full wait"));
    add("cpu-other-cell", cpu, "bit 0 of 6801 RAM cell 0xE2 stuck at 1", slave_fault("cpu.stuck_bit:address=0xE2,bit=0,value=1"),
        escapes("the check tests the one cell 0xE1"));

    // ---- firmware and switches
    const std::string firmware = "firmware";
    add("firmware-never-ready", firmware, "the card never shows ready", slave_fault("firmware.never_ready"),
        caught_at(ROW_6801_RAM, MSG_NONE, "the first check to ring the doorbell is the 6801 RAM check: every command gives -1"));
    add("firmware-first-byte-only", firmware, "the card takes one doorbell byte, then is never ready",
        slave_fault("firmware.first_byte_only"),
        caught_at(ROW_6801_RAM, MSG_NONE, "the first command's second doorbell byte is never taken: every command gives -1"));
    add("firmware-silent", firmware, "the firmware answers no command", slave_fault("firmware.never_answers:command=any"),
        caught_at(ROW_6801_RAM, MSG_NONE, "every memory command ends in the reply wait's -1"));
    add("firmware-silent-memory", firmware, "the firmware never answers the memory command",
        slave_fault("firmware.never_answers:command=0x08"),
        caught_at(ROW_6801_RAM, MSG_NONE, "every read and write of 0xE1 ends in the reply wait's -1"));
    add("switches-read-fails", firmware, "the firmware never answers the switch command", slave_fault("switches.read_fails"),
        caught_at(ROW_DIP_SWITCHES, MSG_NONE, "the switch check's first reading gives -1"));
    add("switches-fail-once-down", firmware, "the firmware stalls on the switch command once it has reported all six down",
        slave_fault("switches.read_fails_once_down"),
        caught_at(ROW_FIRMWARE, MSG_FIRMWARE_TIMEOUT,
                  "the switch check ends on the reading 63; the firmware check's reading, the next command, gives -1"));
    add("firmware-silent-identity", firmware, "the firmware never answers the identity command",
        slave_fault("firmware.never_answers:command=0x01"),
        caught_at(ROW_FIRMWARE, MSG_IDENTITY_CRISIS, "a failed identity (-1) differs from the switch reading 63"));
    add("firmware-fixed-identity", firmware, "the firmware's identity answers 5", slave_fault("firmware.identity:value=5"),
        caught_at(ROW_FIRMWARE, MSG_IDENTITY_CRISIS, "5 differs from the switch reading 63"));
    add("firmware-stale-identity", firmware, "the identity keeps the power-on switch setting", slave_fault("firmware.identity_stale"),
        caught_at(ROW_FIRMWARE, MSG_IDENTITY_CRISIS, "the card powered on at 0x2A (42); the switch check leaves it at 63"));
    add("firmware-identity-63", firmware, "the firmware's identity answers 63", slave_fault("firmware.identity:value=63"),
        escapes("the identity is compared once, with every switch down: a firmware stuck at 63 agrees"));
    add("firmware-version-unreadable", firmware, "the version byte at 0xF800 reads 0xFF", slave_fault("cpu.version:value=0xFF"),
        caught_at(ROW_FIRMWARE, MSG_NONE, "0xFF cannot be told from a pending reply: the version read gives -1, with no message"));
    add("firmware-version-a", firmware, "firmware version 0x0A", slave_fault("cpu.version:value=0x0A"),
        with_cell(passes("any readable version passes; it shows in upper-case hexadecimal without leading zeros"), ROW_FIRMWARE,
                  "passed  -  firmware version number A"));
    add("firmware-silent-poll", firmware, "the firmware never answers a poll", slave_fault("firmware.never_answers:command=0x02"),
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION, "every poll gives -1, which does not count as present"));
    add("firmware-silent-open", firmware, "the firmware never answers a socket open", slave_fault("firmware.never_answers:command=0xF0"),
        also_failed(caught_at(ROW_RECEPTION, MSG_SOCKET_SETUP,
                              "socket 1 never opens: the master's message is refused, no interrupt comes (the run goes on), "
                              "and the reception check's first open gives -1"),
                    ROW_INTERRUPT));
    add("firmware-silent-transmit", firmware, "the firmware never answers a transmission",
        slave_fault("firmware.never_answers:command=0x40"),
        with_master(caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS,
                              "the transmission gives -1, which is below 128, so the slave waits for the answer; nothing was "
                              "sent, the master's receive times out and it answers \"load of rubbish\""),
                    MASTER_GET_TIMED_OUT));

    // ---- switches
    const std::string switches = "switches";
    add("switch-stuck-down", switches, "switch 3 stays down", HANG_BOUND + slave_fault("switches.stuck:switch=3,position=down"),
        hangs_in(ROW_DIP_SWITCHES, MSG_SET_ALL_UP, "the reading never comes to 0, and the switch check waits without limit"));
    add("switch-stuck-up", switches, "switch 4 stays up", HANG_BOUND + slave_fault("switches.stuck:switch=4,position=up"),
        hangs_in(ROW_DIP_SWITCHES, MSG_TURN_DOWN, "the reading never comes to 63, and the switch check waits without limit"));

    // ---- the card network
    const std::string network = "network";
    add("master-absent", network, "no master machine on the bench", "station master absent\n",
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION, "no address answers present"));
    add("master-switched-off", network, "the master's card is on the network, switched off", "station master power=off\n",
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION, "a card switched off answers no poll"));
    add("slave-off-network", network, "the slave's card is not on the network", slave_fault("network.absent"),
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION, "no poll of the slave's card reaches anyone"));
    add("master-at-slave-address", network, "the master's switches are set to 63, the slave's final address",
        "station master switches=63\n",
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION,
                  "a card does not poll its own address onto the network, so the master at 63 is never asked"));
    add("extra-card", network, "a third card, with no program, at address 7", "station extra program=none switches=7\n",
        caught_at(ROW_NETWORK_ECHO, MSG_MULTIPLE_STATIONS, "addresses 1 and 7 both answer present"));
    add("extra-station-fault", network, "one more card answering polls at address 40", slave_fault("network.extra_station:address=40"),
        caught_at(ROW_NETWORK_ECHO, MSG_MULTIPLE_STATIONS, "addresses 1 and 40 both answer present"));
    add("poll-answers-lost", network, "every poll answer to the slave is lost",
        slave_fault("network.lose_frame:kind=poll_answer,direction=in"),
        caught_at(ROW_NETWORK_ECHO, MSG_NO_STATION, "every poll runs into its time-out"));
    add("master-cannot-find-slave", network, "every poll the master sends is lost", master_fault("network.lose_frame:kind=poll"),
        with_master(also_failed(caught_at(ROW_RECEPTION, MSG_MESSAGE_TIMEOUT,
                                          "the master's search finds no station, so it sends neither the interrupt's "
                                          "message nor the four reception messages; the transmission needs no search"),
                                ROW_INTERRUPT),
                    MASTER_NO_NODE));
    add("slave-transmit-fails", network, "no message frame leaves the slave's card", slave_fault("network.transmit_fails"),
        caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED, "no attempt is acknowledged: the status is 0x80 or more"));
    add("first-message-lost", network, "the slave's first message frame is lost",
        slave_fault("network.lose_frame:kind=message,index=1"),
        passes("the card sends an unacknowledged message again: the second attempt arrives and the status is below 128; "
               "a lost frame that the card recovers is no fault of the card"));
    add("acks-lost", network, "every acknowledgement to the slave is lost", slave_fault("network.lose_frame:kind=ack,direction=in"),
        caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED,
                  "the master takes the message, but no attempt is acknowledged: the status is 0x80 or more"));
    add("message-corrupted", network, "the fourth letter of the slave's message is changed on its way",
        slave_fault("network.corrupt_frame:kind=message,byte=3"),
        with_master(caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS,
                              "the master finds 'e' where 'd' belongs and answers \"load of old useless rubbish\""),
                    "data error at 3 d - e"));
    add("received-texts-corrupted", network, "the first letter of every message the slave's card receives is changed",
        slave_fault("network.corrupt_frame:kind=message,direction=in,byte=0"),
        escapes("the slave never compares the texts it receives: the interrupt and the four messages still arrive"));
    add("master-transmit-fails", network, "no message frame leaves the master's card", master_fault("network.transmit_fails"),
        also_failed(caught_at(ROW_RECEPTION, MSG_MESSAGE_TIMEOUT,
                              "the interrupt's message never arrives (the run goes on), the slave's own transmission is "
                              "fine, and socket 1 stays empty through 20000 re-reads"),
                    ROW_INTERRUPT));
    add("irq-dead", network, "the slave card's interrupt line never rises", slave_fault("irq.dead"),
        interrupt_fails("the message arrives but raises no interrupt; the interrupt check lets the run go on"));
    add("socket-3-open-fails", network, "the slave's card cannot open receive socket 3", slave_fault("socket.open_fails:id=0xA0"),
        caught_at(ROW_RECEPTION, MSG_SOCKET_SETUP, "the third open answers 0x01 instead of 0xFE"));
    add("socket-1-never-delivers", network, "the slave's socket 1 takes messages and delivers none",
        slave_fault("socket.never_delivers:id=0x80"),
        also_failed(caught_at(ROW_RECEPTION, MSG_MESSAGE_TIMEOUT,
                              "no delivery, so no interrupt (the run goes on); socket 1 never becomes ready"),
                    ROW_INTERRUPT));
    add("socket-2-never-delivers", network, "the slave's socket 2 takes messages and delivers none",
        slave_fault("socket.never_delivers:id=0x90"),
        caught_at(ROW_RECEPTION, MSG_RECEIVE_FAILED, "socket 1 is ready, but collecting socket 2 runs out of reads"));
    add("master-socket-never-delivers", network, "the master's socket 1 takes messages and delivers none",
        master_fault("socket.never_delivers:id=0x80"),
        with_master(caught_at(ROW_TRANSMISSION, MSG_DATA_ERRORS,
                              "the message is acknowledged, so the slave waits for the answer; the master's receive times "
                              "out and it answers \"load of rubbish\""),
                    MASTER_GET_TIMED_OUT));
    add("master-socket-open-fails", network, "the master's card cannot open receive socket 1",
        master_fault("socket.open_fails:id=0x80"),
        with_master(caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED,
                              "the master's socket stays closed, so its card refuses every attempt; the master's receive "
                              "fails at its first read"),
                    MASTER_GET_TIMED_OUT));

    // ---- the coordination link
    const std::string link = "link";
    const std::string deaf_master = "the master never hears a request: no interrupt comes (the run goes on), and the slave's "
                                    "message goes to a socket the master never opened, which refuses every attempt";
    add("cable-missing", link, "no serial cable between the two machines", "cable absent\n",
        also_failed(caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED, deaf_master), ROW_INTERRUPT));
    add("cable-fault-absent", link, "the cable carries nothing either way", cable_fault_line("link.absent"),
        also_failed(caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED, deaf_master), ROW_INTERRUPT));
    add("cable-cut-slave-to-master", link, "the cable carries nothing from the slave to the master",
        cable_fault_line("link.cut:direction=a_to_b"),
        also_failed(caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED, deaf_master), ROW_INTERRUPT));
    add("cable-cut-master-to-slave", link, "the cable carries nothing from the master to the slave",
        cable_fault_line("link.cut:direction=b_to_a"),
        caught_at(ROW_TRANSMISSION, MSG_NO_ANSWER,
                  "the master serves every request, but its \"yes\" never arrives: the slave's bounded wait for the "
                  "answer runs out"));
    add("answer-letter-flipped", link, "the first character of the master's answer arrives with bit 0 inverted",
        cable_fault_line("link.flip_bit:direction=b_to_a,bit=0,index=1"),
        escapes("\"xes\" is three characters long, and the slave judges the answer by its length alone"));
    add("answer-end-flipped", link, "the end of the master's answer arrives as 0x01",
        cable_fault_line("link.flip_bit:direction=b_to_a,bit=0,index=4"),
        caught_at(ROW_TRANSMISSION, MSG_NO_ANSWER, "the answer never ends: the slave's bounded wait runs out"));
    add("request-joined", link, "the end of the first \"XXX\" is lost", cable_fault_line("link.drop:direction=a_to_b,index=4"),
        interrupt_fails("\"XXX11111\" arrives as one text of 8 characters, which is no request; the later requests are whole"));
    add("request-digit-changed", link, "the first character of \"11111\" arrives as '0'",
        cable_fault_line("link.flip_bit:direction=a_to_b,bit=0,index=5"),
        interrupt_fails("\"01111\" is no request: no interrupt comes, and the run goes on"));
    add("request-tail-changed", link, "the second character of \"11111\" arrives as '0'",
        cable_fault_line("link.flip_bit:direction=a_to_b,bit=0,index=6"),
        escapes("the master reads only a request's first character"));
    add("request-becomes-4", link, "the first character of \"22222\" arrives as '4'",
        cable_fault_line("link.replace_byte:direction=a_to_b,value=0x34,index=15"),
        caught_at(ROW_TRANSMISSION, MSG_RETRY_EXCEEDED,
                  "request 4 starts nothing: the master never opens its socket, which refuses every attempt"));

    // ---- the machines
    const std::string machine = "machine";
    add("slave-q9", machine, "the slave is a machine of type 2", "station slave machine=2\n",
        with_cell(with_line(interrupt_fails("the card line is not unmasked on this type; the second set-up writes the "
                                            "warning again from column 40 of row 12, behind the verdict"),
                            "slave", WARNING_ROW, Q9_WARNING),
                  ROW_INTERRUPT, "***  failed  *** , I'm trapped in a Q9 !"));
    add("slave-unknown-type", machine, "the slave is a machine of type 7", "station slave machine=7\n",
        interrupt_fails("no interrupt controller is known for the type: the card line is never unmasked"));
    add("slave-type-1", machine, "the slave is a machine of type 1", "station slave machine=1\n",
        passes("type 1 has its controller at 0x68/0x6A and the card on mask bit 0x20"));
    add("master-q9", machine, "the master is a machine of type 2", "station master machine=2\n",
        passes("the master never unmasks its card line; only its warning differs"));
    return c;
}

bool scenario_line_is_fault(std::string_view line) {
    for (std::string_view setting : {"bound", "seed", "name", "description", "reaction", "operator", "at", "after", "never"})
        if (line.substr(0, setting.size()) == setting && (line.size() == setting.size() || line[setting.size()] == ' '))
            return false;
    return !line.empty();
}

} // namespace

const char* outcome_kind_text(outcome_kind k) {
    switch (k) {
    case outcome_kind::passes:
        return "passes";
    case outcome_kind::caught:
        return "caught";
    case outcome_kind::hangs:
        return "hangs";
    case outcome_kind::escapes:
        return "escapes";
    }
    return "passes";
}

int board_index(int row) {
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        if (BOARD_ROWS[i].row == row)
            return static_cast<int>(i);
    return -1;
}

const std::vector<catalog_entry>& fault_catalog_entries() {
    static const std::vector<catalog_entry> entries = build_catalog();
    return entries;
}

const catalog_entry* find_catalog_entry(std::string_view name) {
    for (const catalog_entry& e : fault_catalog_entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

scenario catalog_scenario(const catalog_entry& entry) {
    scenario_parse p = parse_scenario_file(entry.scenario_text, entry.name);
    p.result.description = entry.description;
    return p.result;
}

bool find_catalog_scenario(std::string_view name, scenario& out) {
    const catalog_entry* entry = find_catalog_entry(name);
    if (entry == nullptr)
        return false;
    const scenario_parse p = parse_scenario_file(entry->scenario_text, entry->name);
    if (!p.error.empty())
        return false;
    out = p.result;
    out.description = entry->description;
    return true;
}

std::string fault_text_of(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!scenario_line_is_fault(line))
            continue;
        constexpr std::string_view FAULT = "fault ";
        if (line.substr(0, FAULT.size()) == FAULT)
            line.remove_prefix(FAULT.size());
        if (!out.empty())
            out += "; ";
        out += line;
    }
    return out.empty() ? "none" : out;
}

std::string expected_summary(const expected_outcome& e) {
    switch (e.kind) {
    case outcome_kind::passes:
        return "passes";
    case outcome_kind::escapes:
        return "escapes";
    case outcome_kind::caught:
        for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
            if (e.rows[i] == verdict::failed)
                return "caught by " + std::string(BOARD_ROWS[i].label);
        return "caught";
    case outcome_kind::hangs:
        for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
            if (e.rows[i] == verdict::testing)
                return "hangs in " + std::string(BOARD_ROWS[i].label);
        return "hangs";
    }
    return "passes";
}

void print_catalog(std::FILE* out) {
    std::fputs("Fault catalog: run one with --scenario NAME, all with 'testbench campaign'.\n", out);
    for (const catalog_entry& e : fault_catalog_entries()) {
        std::fprintf(out, "\n  %s  [%s]\n", e.name.c_str(), e.fault_class.c_str());
        std::fprintf(out, "      fault:    %s\n", fault_text_of(e.scenario_text).c_str());
        std::fprintf(out, "      expected: %s", expected_summary(e.expect).c_str());
        if (!e.expect.message.empty())
            std::fprintf(out, ", \"%s\"", e.expect.message.c_str());
        if (e.expect.master_row20_matters)
            std::fprintf(out, ", master row 20 \"%s\"", e.expect.master_row20.c_str());
        std::fputs("\n", out);
        std::fprintf(out, "      why:      %s\n", e.expect.reason.c_str());
    }
}
