#pragma once
// Bytes as upper-case hex pairs ("1B 59 20 20"), for failure messages that
// name bytes the way the card and the console see them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string hex_bytes(std::string_view bytes);
std::string hex_bytes(const std::vector<std::uint8_t>& bytes);
