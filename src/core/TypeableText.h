#pragma once

#include <string>
#include <string_view>

namespace quonvera {

// Text from a recognizer or a remote service, made fit to be typed for the user: nothing in it
// may press a key. C0 and C1 control characters (U+0000..U+001F, U+007F, U+0080..U+009F) are
// removed, except line feed and tab; CR LF and a lone CR become LF. Bytes that are not valid
// UTF-8 become U+FFFD, so that no stray byte is read as a control character by the receiver.
std::string typeableText(std::string_view utf8);

// A typeable text as it goes into a terminal, where a line break is Enter: trailing line breaks
// are dropped and the others become spaces.
std::string terminalLine(std::string_view typeable);

}  // namespace quonvera
