#pragma once
// What machine_setup writes at the cursor on a machine whose card interrupt
// the programs do not drive. Both texts end with a newline, so that the
// line-buffered console shows them at once.
#include <cstddef>

// The model that wires the card line where we cannot reach it.
inline constexpr const char Q9_WARNING[] = "help, I'm trapped in a Q9 ! \n";

// Any type byte other than 0, 1 and 2: the type is shown in decimal, and the
// interrupt controller is left alone (no masking, no unmasking). The slave's
// interrupt check writes it a second time where its " testing ...." ended,
// row 12 column 40, and the verdict then covers its first four characters:
// at most 37 characters with a three-digit type, it ends by column 76, and
// what the verdict leaves reads "machine type 7: no interrupt !".
inline constexpr const char UNKNOWN_TYPE_WARNING[] = "the machine type %u: no interrupt ! \n";
// Room for the text with a three-digit type and its NUL.
inline constexpr std::size_t UNKNOWN_TYPE_WARNING_SIZE = sizeof UNKNOWN_TYPE_WARNING + 8;
