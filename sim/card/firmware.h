#pragma once
// The card's firmware, as a behavioural model: what the 6801 does with a
// command block once the doorbell has named it.
//
// At the third doorbell byte the firmware reads the 12-byte command block
// from buffer memory; after its processing time (FIRMWARE_COMMAND, or
// FIRMWARE_MEMORY_COMMAND for a memory command) it acts on it and writes the
// reply status into the reply area the block names (bytes 2-3). A poll or a
// transmission then waits for the network; its reply follows the answer.
// The card is not ready for a new doorbell until the reply is written.
//
// Commands (byte 0 of the block) and their replies:
//   CMD_IDENTITY       0x01  the station address the firmware is using (the switches, live)
//   CMD_POLL           0x02  [4] address: FW_STATION_PRESENT 0xC0 when a station
//                            answers within NET_POLL_TIMEOUT, else FW_STATION_ABSENT.
//                            The card never polls its own address onto the network:
//                            that poll ends as one that nobody answers.
//   CMD_MEMORY         0x08  [4][5] 6801 address, [6] 0x00 read / 0xFF write, [7] value:
//                            read answers the byte (so 0xFF cannot be answered),
//                            write answers FW_DONE; another [6] gives FW_BAD_COMMAND
//   CMD_CLOSE          0x10  [4] socket id: FW_SOCKET_CLOSED, or FW_NO_SUCH_SOCKET
//   CMD_READ_SWITCHES  0x20  the switch setting, bit k-1 = switch k, 1 = down (off)
//   CMD_TRANSMIT       0x40  [4] socket id, [6][7] data area, [8][9] count, [11]
//                            station: the number of repeats needed (0x00 when the
//                            first attempt was acknowledged), or
//                            FW_RETRIES_EXCEEDED | attempts (0x83) when none was.
//                            At most net_frame::MAX_DATA bytes go; a larger count
//                            sends the first MAX_DATA. The frame's source_field is
//                            byte 1 of the reply area, as the host left it.
//   CMD_OPEN           0xF0  [4] id, [6][7] data area, [8][9] size: FW_SOCKET_OPEN
//                            0xFE, left there while the socket waits; opening an id
//                            that is open re-arms it with the new areas;
//                            FW_NO_FREE_SOCKET when four other ids are open
//   anything else            FW_BAD_COMMAND
//
// Not modelled: the 6801's instructions and its own use of its RAM.
#include <array>
#include <cstdint>

#include "sim/clock.h"

namespace sim {

class card;

inline constexpr std::uint8_t FW_CMD_IDENTITY = 0x01;
inline constexpr std::uint8_t FW_CMD_POLL = 0x02;
inline constexpr std::uint8_t FW_CMD_MEMORY = 0x08;
inline constexpr std::uint8_t FW_CMD_CLOSE = 0x10;
inline constexpr std::uint8_t FW_CMD_READ_SWITCHES = 0x20;
inline constexpr std::uint8_t FW_CMD_TRANSMIT = 0x40;
inline constexpr std::uint8_t FW_CMD_OPEN = 0xF0;

inline constexpr std::uint8_t FW_MEMORY_READ = 0x00;
inline constexpr std::uint8_t FW_MEMORY_WRITE = 0xFF;

inline constexpr std::uint8_t FW_DONE = 0x00;
inline constexpr std::uint8_t FW_MESSAGE_READY = 0x00;
inline constexpr std::uint8_t FW_STATION_ABSENT = 0x01;
inline constexpr std::uint8_t FW_SOCKET_CLOSED = 0x02;
inline constexpr std::uint8_t FW_NO_SUCH_SOCKET = 0x03;
inline constexpr std::uint8_t FW_NO_FREE_SOCKET = 0x04;
inline constexpr std::uint8_t FW_RETRIES_EXCEEDED = 0x80;
inline constexpr std::uint8_t FW_STATION_PRESENT = 0xC0;
inline constexpr std::uint8_t FW_BAD_COMMAND = 0xE0;
inline constexpr std::uint8_t FW_SOCKET_OPEN = 0xFE;

inline constexpr std::size_t FW_BLOCK_BYTES = 12; // the longest command, a transmission

struct card_firmware_state {
    bool busy = false;               // a command taken and not yet answered
    std::uint16_t block = 0;         // its command block
    std::array<std::uint8_t, FW_BLOCK_BYTES> command{}; // the block as read at the doorbell
    std::uint16_t reply = 0;         // the reply area named in the block
    std::uint32_t commands = 0;      // commands taken since power-on
    std::uint8_t last_code = 0;      // the last command answered, and its status
    std::uint8_t last_status = 0;
};

template <class F>
void visit_fields(const card_firmware_state& s, F&& field) {
    field("fw_busy", s.busy);
    field("fw_block", s.block);
    static constexpr const char* names[FW_BLOCK_BYTES] = {
        "fw_command_0", "fw_command_1", "fw_command_2", "fw_command_3", "fw_command_4",  "fw_command_5",
        "fw_command_6", "fw_command_7", "fw_command_8", "fw_command_9", "fw_command_10", "fw_command_11"};
    for (std::size_t i = 0; i < FW_BLOCK_BYTES; ++i)
        field(names[i], s.command[i]);
    field("fw_reply", s.reply);
    field("fw_commands", s.commands);
    field("fw_last_code", s.last_code);
    field("fw_last_status", s.last_status);
}

class card_firmware {
public:
    explicit card_firmware(card& owner) : c(owner) {}

    // The third doorbell byte has named the block at this buffer address.
    void doorbell(std::uint16_t block);
    // The station address the firmware answers to CMD_IDENTITY.
    std::uint8_t identity() const;

    bool busy() const { return st.busy; }
    void reset() { st = {}; }
    const card_firmware_state& state() const { return st; }

private:
    void execute();
    void answer(std::uint8_t status);
    bool silent(std::uint8_t code) const;
    std::uint16_t operand16(std::size_t at) const {
        return static_cast<std::uint16_t>(st.command[at] << 8 | st.command[at + 1]);
    }

    card& c;
    card_firmware_state st;
};

} // namespace sim
