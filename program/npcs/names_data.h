#pragma once
// The fixed tables behind names and seeded identity. Picks are by position, so order matters.
#include <array>
#include <span>
#include <string_view>

namespace corvane::npcs {

enum class Background { Latino, White, Black, Caribbean, Asian };
inline constexpr std::array<Background, 5> kBackgrounds{Background::Latino, Background::White, Background::Black,
                                                        Background::Caribbean, Background::Asian};

// Given names of a background, men's or women's list.
std::span<const std::string_view> firstNamesByBackground(Background background, bool male);

std::span<const std::string_view> seededLastNames();  // 30
std::span<const std::string_view> seededJobs();       // 20
std::span<const std::string_view> seededTraits();     // 25

// Words that never make a name (lower case).
bool isGenericWord(std::string_view word);

}  // namespace corvane::npcs
