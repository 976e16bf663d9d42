// The program's string table. Entry 1 names the definition file; one that
// begins with a blank means the default "sorvek.env".
#pragma once

namespace resources {

constexpr const char* kStringResource1 = " ";

}  // namespace resources
