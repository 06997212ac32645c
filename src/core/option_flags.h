#pragma once
// Option flags: "+X" / "-X" tokens that set and clear bits of a 32-bit flag
// set, optionally limited to the addresses of a bracketed mask list.

#include <cstdint>
#include <string_view>

#include "core/address.h"

namespace krov {

namespace flag {
constexpr std::uint32_t hold = 0x1;                // +H
constexpr std::uint32_t tic = 0x2;                 // +T
constexpr std::uint32_t direct = 0x8;              // +D
constexpr std::uint32_t create_areas = 0x10;       // +A
constexpr std::uint32_t file_box = 0x40;           // +B
constexpr std::uint32_t crc = 0x80;                // +C
constexpr std::uint32_t seenby_4d = 0x100;         // +S
constexpr std::uint32_t receive_nothing = 0x200;   // +W
constexpr std::uint32_t hatch_untic = 0x400;       // +U
constexpr std::uint32_t flow_files = 0x800;        // +I
constexpr std::uint32_t tobesent = 0x1000;         // +X
constexpr std::uint32_t passive = 0x4000;          // +P
constexpr std::uint32_t replace = 0x8000;          // +E
constexpr std::uint32_t content_crc = 0x10000;     // +K
constexpr std::uint32_t passthrough = 0x20000;     // +G
constexpr std::uint32_t read_only = 0x40000;       // +@
constexpr std::uint32_t two_way = 0x80000;         // +Y
constexpr std::uint32_t always_delay = 0x100000;   // +Z
constexpr std::uint32_t long_box_names = 0x200000; // +9 (which sets file_box too)

// Start value of the scan, toss, delivery and index rebuild: +T +D +C +S.
constexpr std::uint32_t default_set = tic | direct | crc | seenby_4d;
static_assert(default_set == 0x18A);
}  // namespace flag

// Sets and clears the bits named in one token ("+T", "-D", "+T+D" ...).
// Case-sensitive; within one token a letter's '+' form wins over its '-'.
std::uint32_t apply_flag_token(std::string_view token, std::uint32_t flags);

// Applies a blank-separated flag string to `flags`, left to right. A token
// followed directly by "[masks]" counts only for an `address` in that mask
// list (completed from `context`), or for every token when `address` has
// zone 0. An unclosed '[' ends the evaluation there.
std::uint32_t evaluate_flags(std::string_view flag_string, std::uint32_t flags,
                             const Address& address, const Address& context);

}  // namespace krov
