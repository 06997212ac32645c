#pragma once
// The program's name parts as it prints them in the log, netmail and TICs.

namespace krov {

// The version is the build's (project VERSION in CMakeLists.txt).
#ifndef KROV_VERSION
#error "KROV_VERSION is set by the build"
#endif
inline constexpr const char* krov_version = KROV_VERSION;
inline constexpr const char* krov_platform = "NT";

}  // namespace krov
