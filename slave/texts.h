#pragma once
// Everything the slave writes on its board, its message line and below it,
// besides the board itself: status texts, messages, labels and the banner.
#include <cstdint>

// --- board rows ---------------------------------------------------------
inline constexpr std::int16_t ROW_INITIALISATION = 4;
inline constexpr std::int16_t ROW_BUFFER_DATA = 5;
inline constexpr std::int16_t ROW_BUFFER_ADDRESS = 6;
inline constexpr std::int16_t ROW_6801_RAM = 7;
inline constexpr std::int16_t ROW_DIP_SWITCHES = 9;
inline constexpr std::int16_t ROW_FIRMWARE = 10;
inline constexpr std::int16_t ROW_NETWORK_ECHO = 11;
inline constexpr std::int16_t ROW_INTERRUPT = 12;
inline constexpr std::int16_t ROW_TRANSMISSION = 13;
inline constexpr std::int16_t ROW_RECEPTION = 14;

// --- status cells: each at least as long as what it may overwrite --------
inline constexpr const char STATUS_TESTING[] = " testing ....";
inline constexpr const char STATUS_PASSED[] = "passed             ";
inline constexpr const char STATUS_FAILED[] = "***  failed  *** ";
inline constexpr const char STATUS_COMPLETED[] = "completed     ";

// --- the closing banner, row 23 ------------------------------------------
inline constexpr std::int16_t STOPPED_ROW = 23;
inline constexpr const char STOPPED_BANNER[] =
    " ***********************   PROGRAM  STOPPED   *************************\n";

// --- the switch check ----------------------------------------------------
inline constexpr const char MSG_SWITCHES_UP[] =
    " move all dip switches to up ( on ) setting - program waiting ";
inline constexpr const char MSG_SWITCHES_DOWN[] = " turn down ( off ) the dip switches one by one ";
inline constexpr const char MSG_CLEAR[] = " ";
inline constexpr std::int16_t SWITCH_DISPLAY_COLUMN = 40;
inline constexpr int SWITCH_COUNT = 6;
inline constexpr const char* SWITCH_LABELS[SWITCH_COUNT] = {
    " SW 1 ", " SW 2 ", " SW 3 ", " SW 4 ", " SW 5 ", " SW 6 ",
};

// --- the firmware check --------------------------------------------------
// The version goes in in upper-case hexadecimal, no leading zeros.
inline constexpr const char FIRMWARE_PASSED_FORMAT[] = "passed  -  firmware version number %X";
inline constexpr const char MSG_FIRMWARE_TIMEOUT[] = "Timeout while waiting for firmware to initialise";
inline constexpr const char MSG_IDENTITY_CRISIS[] = "Firmware seems to be suffering identity crisis";

// --- the network checks --------------------------------------------------
inline constexpr const char MSG_MULTIPLE_STATIONS[] = "multiple receiving stations found";
inline constexpr const char MSG_NO_STATION[] = "no other station found";
inline constexpr const char MSG_RETRY_EXCEEDED[] = "packetmover card transmission retry count exceeded";
inline constexpr const char MSG_DATA_ERRORS[] = "Transmission data errors - is cable upside down ?";
// The master never answered on the link within the bound of the wait.
inline constexpr const char MSG_NO_ANSWER[] =
    "No answer from master station - check the coordination cable and the master";
inline constexpr const char MSG_SOCKET_SETUP[] = "Could not set up receive sockets properly";
inline constexpr const char MSG_MESSAGE_TIMEOUT[] = "Timeout while waiting for messages";
inline constexpr const char MSG_RECEIVE_FAILED[] = "Could not receive message correctly";

// --- the coordination link -----------------------------------------------
inline constexpr const char LINK_ATTENTION[] = "XXX";
inline constexpr const char LINK_REQUEST_INTERRUPT[] = "11111";
inline constexpr const char LINK_REQUEST_TRANSMISSION[] = "22222";
inline constexpr const char LINK_REQUEST_RECEPTION[] = "33333";

// --- the card network ----------------------------------------------------
inline constexpr const char TEST_MESSAGE[] = "abcdefghijklmnopqrstuvwxyz";
