#pragma once
// The maker notice that opens both programs' banners: exactly 11 characters.
inline constexpr const char MAKER_NOTICE[] = "Quorla 1987";
static_assert(sizeof MAKER_NOTICE - 1 == 11);
