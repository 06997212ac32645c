#pragma once
// The values that template codes print: one set for the whole run, filled
// by a caller before it expands a template, kept until a caller sets them
// again. An empty text prints nothing, as an absent one does.

#include <cstdint>
#include <string>

namespace krov {

struct TemplateValues {
  std::string file_name;     // ~N, the bare file name
  std::string description;   // ~O
  std::string area_tag;      // ~E
  std::string magic;         // ~L
  std::int32_t file_size = 0;  // ~G, bytes
  std::string area_comment;  // ~C
  std::string sender;        // ~U, the system that sent the file
  std::string origin;        // ~S, where the file entered the network
  std::string replaces;      // ~R
};

}  // namespace krov
