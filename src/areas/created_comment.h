#pragma once
// The comment K-Rov gives an area it creates for a sender. It holds the
// sender's tag, so reports copy it as it is rather than as a template.

#include <string>
#include <string_view>

namespace krov {

// "Area <tag> created <date>."
std::string created_area_comment(std::string_view tag, std::string_view date);

// Whether `comment` is the one K-Rov wrote for the area `tag`.
bool is_created_area_comment(std::string_view comment, std::string_view tag);

// Whether `comment` has the form of one K-Rov writes, whatever the tag:
// "Area ", a tag, " created ".
bool looks_like_created_area_comment(std::string_view comment);

}  // namespace krov
