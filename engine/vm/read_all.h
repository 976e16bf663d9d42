// The names of objects whose every line counts as read (read_all_set).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Upper-cased, at most 2047 characters; empty = off.
const std::string& ReadAllNames();
void SetReadAllNames(std::string_view text);

}  // namespace engine
