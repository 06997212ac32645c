#pragma once
// The program's name parts as it prints them in the log, netmail and TICs.

namespace krov {

inline constexpr const char* krov_version = "3.07";
inline constexpr const char* krov_platform = "NT";

}  // namespace krov
