// The rules sets written to an empty [Rules] section at start-up, in order.
// "<default>" is also what a session uses when it names no rules set.
#pragma once

#include <array>
#include <string_view>

namespace qv {

struct TBuiltinRules {
  std::string_view Name;
  std::string_view Value;  // criteria field, ";", text rules
};

inline constexpr std::string_view kDefaultRulesName = "<default>";

inline constexpr std::array<TBuiltinRules, 4> kBuiltinRules = {{
    {"<default>", "f30;t8;s1F40A00;mE"},
    {"Pascal",
     "f30;t4;s2581400;m701E;w14/procedure;w14/function;w14/constructor;w14/destructor;"
     "w14/object;w1/begin;w1/end"},
    {"C-C++", "f30;t4;s2581400;m4A1E;w14/function"},
    {"Quick", "f30;t8;s640501;mE"},
}};

}  // namespace qv
