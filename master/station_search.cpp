#include "card/commands.h"
#include "master/master.h"

namespace {
constexpr std::int16_t NETWORK_ADDRESSES = 64;
} // namespace

// The lowest address that answers present; 64 when none does.
std::int16_t find_station() {
    for (std::int16_t address = 0; address < NETWORK_ADDRESSES; ++address) {
        if (card_poll_station(address) == REPLY_STATION_PRESENT)
            return address;
    }
    return NETWORK_ADDRESSES;
}
