#pragma once
// The far end of the coordination link for tests: the two SIO ports 0x60
// (data) and 0x62 (control) of one channel, with its register pointer.
// Texts the test feeds arrive one character per read of the data port; what
// the program sends is collected text by text, and on_text sees each whole
// text as its 0x00 goes out (where a test plays the other station).
// Not modelled: baud rate and timing (every character is sent at once), the
// receive error flags, every register but RR0 bit 0 and RR1 bit 0.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_machine.h"

class link_peer : public scripted_device {
public:
    // Queues a text and its 0x00 for the program to receive.
    void feed(const std::string& text);
    // Queues raw characters, without a 0x00 after them.
    void feed_raw(const std::string& bytes);
    // Feeds text once the program has polled RR0 this many times in a row
    // with nothing to read: an answer after a silence.
    void feed_after_idle(const std::string& text, long polls);

    // Reads of RR1 that report "not all sent" after each character before one says all sent.
    int busy_reads_per_character = 0;

    std::vector<std::string> texts_sent;     // complete texts, without their 0x00
    std::vector<std::uint8_t> control_bytes; // every byte written to 0x62, in order
    std::function<void(const std::string&)> on_text;

    // Thrown out of the program once it has polled RR0 this many times in a
    // row with nothing to read: it waits idle for a text that never comes.
    struct idle {};
    long idle_limit = -1; // no limit

    bool port_in(std::uint16_t port, std::uint8_t& value) override;
    bool port_out(std::uint16_t port, std::uint8_t value) override;

private:
    std::deque<std::uint8_t> incoming;
    std::string outgoing;
    int pointer = 0;
    int busy_left = 0;
    long idle_polls = 0;
    std::string late_text;
    long late_after = -1;
};
