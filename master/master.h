#pragma once
// The master station: entry, board, request loop and its three services.
#include <cstdint>

[[noreturn]] void master_main(int argc, char** argv);

std::int16_t read_request();
void draw_master_board();
std::int16_t find_station(); // 0..63, or 64 when no station answers

void serve_interrupt_test();
void serve_transmission_test();
void serve_reception_test();
