#pragma once
// The slave station: entry, sequencer, verdict writers and the nine checks.
#include <cstdint>

[[noreturn]] void slave_main(int argc, char** argv);

void mark_passed(std::int16_t row);
void mark_failed(std::int16_t row);

std::int16_t test_buffer_data();
std::int16_t test_buffer_address();
std::int16_t test_6801_ram();
std::int16_t test_dip_switches();
std::int16_t test_firmware();
std::int16_t test_network_echo();
std::int16_t test_interrupt();
std::int16_t test_transmission();
std::int16_t test_reception();

// The other station, found by the echo check.
extern std::int16_t peer_station;
