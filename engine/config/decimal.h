// The decimal conversion of definition and registry values: leading digits
// with an optional sign ("12ab" is 12, "ab" is 0).
#pragma once

#include <string_view>

namespace engine {

// Values past the int range clamp to INT_MAX / INT_MIN instead of wrapping.
int ParseDecimal(std::string_view text);

}  // namespace engine
