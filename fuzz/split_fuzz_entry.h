#pragma once
// One differential fuzz input: the same bytes through two frame receivers, one
// fed them whole and one fed them in pieces; both must find the same frames and
// count the same drops, since a read may end anywhere in a frame. Shared by the
// libFuzzer target and the tests.
//
// The first two bytes seed where the pieces end; the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <vector>

// Piece lengths (each at least 1) that cover n bytes, drawn from seed.
std::vector<std::size_t> splitPoints(std::uint32_t seed, std::size_t n);

// True when feeding data whole and in the given pieces finds the same frames,
// byte for byte and in order, and the same drop count.
bool splitFeedingAgrees(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces);

// Aborts when the two disagree.
int imuSplitFuzzOneInput(const std::uint8_t* data, std::size_t size);
