#pragma once
// Everything the master writes on its board and sends, as constants.
#include <cstdint>

// --- the board -----------------------------------------------------------
// After the 11-character maker notice, to column 79.
inline constexpr const char MASTER_BANNER[] =
    "  Network Packetmover Card Test    MASTER STATION       QUORLA V 1.0";
inline constexpr std::int16_t LABEL_COLUMN = 30;
inline constexpr std::int16_t ROW_IDLE = 10;
inline constexpr std::int16_t ROW_INTERRUPT_TEST = 12;
inline constexpr std::int16_t ROW_TRANSMISSION_TEST = 14;
inline constexpr std::int16_t ROW_RECEPTION_TEST = 16;
inline constexpr std::int16_t ROW_MASTER_MESSAGE = 20;
// Each label is 22 characters wide, columns 30 to 51.
inline constexpr const char LABEL_IDLE[] = "        IDLE          ";
inline constexpr const char LABEL_INTERRUPT_TEST[] = "   INTERRUPT TEST     ";
inline constexpr const char LABEL_TRANSMISSION_TEST[] = "  TRANSMISSION TEST   ";
inline constexpr const char LABEL_RECEPTION_TEST[] = "    RECEPTION TEST    ";

// --- row 20 --------------------------------------------------------------
inline constexpr const char MSG_NO_NODE[] = "unable to service transmission request - can't find node\n";
inline constexpr const char MSG_GET_TIMED_OUT[] = "get message timed out\n";
// The index and the expected letter; the received byte follows raw, then a newline.
inline constexpr const char MSG_DATA_ERROR_FORMAT[] = "data error at %d %c - ";

// --- answers on the coordination link ------------------------------------
inline constexpr const char ANSWER_YES[] = "yes";
inline constexpr const char ANSWER_NOTHING[] = "load of rubbish";
inline constexpr const char ANSWER_MISMATCH[] = "load of old useless rubbish";

// --- texts sent on the card network --------------------------------------
inline constexpr const char HELLO_INTERRUPT[] = "Hello there sucker !";
inline constexpr const char HELLO_SOCKET_1[] = "Hello there chan one !";
inline constexpr const char HELLO_SOCKET_2[] = "Hello there chan two !";
inline constexpr const char HELLO_SOCKET_3[] = "Hello there chan three !";
inline constexpr const char HELLO_SOCKET_4[] = "Hello there chan four !";
inline constexpr const char EXPECTED_MESSAGE[] = "abcdefghijklmnopqrstuvwxyz";
