// SPDX-License-Identifier: MIT
// Names for the cases of parameterised tests: each case is listed, filtered
// and reported by what it is, never by its index or its raw bytes (which
// change from build to build).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace pf::test {

// A test-name suffix made of a description: letters and digits stay, every
// other character becomes '_'.
inline std::string identifierOf(std::string_view text) {
  std::string name(text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a case type that has a
// PrintTo: the case's name is what PrintTo prints, so the name and the
// "GetParam() = ..." of a listing say the same.
struct PrintedName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return identifierOf(::testing::PrintToString(info.param));
  }
};

}  // namespace pf::test
