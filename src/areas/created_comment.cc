/*
 * Builds the area comment "Area <tag> created <date>." from two fixed pieces, and checks text
 * against that same form, either for one given tag or for any tag.
 */
#include "areas/created_comment.h"

namespace krov {

namespace {

constexpr std::string_view head = "Area ";
constexpr std::string_view middle = " created ";

}  // namespace

std::string created_area_comment(std::string_view tag, std::string_view date) {
  std::string comment(head);
  comment += tag;
  comment += middle;
  comment += date;
  comment += '.';
  return comment;
}

bool is_created_area_comment(std::string_view comment, std::string_view tag) {
  // The && order matters: each substr starts at an offset that the preceding starts_with proved is
  // within the string, so no substr can throw out_of_range on a short comment.
  return comment.starts_with(head) && comment.substr(head.size()).starts_with(tag) &&
         comment.substr(head.size() + tag.size()).starts_with(middle);
}

bool looks_like_created_area_comment(std::string_view comment) {
  return comment.starts_with(head) && comment.find(middle, head.size()) != std::string_view::npos;
}

}  // namespace krov
