// SPDX-License-Identifier: MIT
// Text from outside the program (the terminal's type, a file name, a
// system message) made safe to print: control bytes are shown as escapes,
// so none of them reaches the terminal as a command.
#pragma once

#include <string>
#include <string_view>

namespace pf {

// True when the current locale's character set is UTF-8.
bool localeIsUtf8();

// The text with every control byte (C0, DEL and, as UTF-8, C1), every byte
// that is not part of a valid UTF-8 character and every backslash written
// as \xNN or \\. utf8: the terminal takes UTF-8, so valid characters beyond
// ASCII stay as they are; otherwise every byte above 127 is escaped, since
// an 8-bit terminal takes 128-159 as commands.
std::string visibleText(std::string_view text, bool utf8);
// The same for the current locale.
std::string visibleText(std::string_view text);

}  // namespace pf
