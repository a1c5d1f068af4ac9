#pragma once
// Text from outside (a server's answer, a file name) made safe to write to a terminal as one line.
//
// A terminal obeys what it is sent: an escape sequence can retitle the window, clear the screen
// or answer back; a carriage return or a right-to-left override makes a line read as something
// else. Tabs and line breaks become spaces; every other control character (C0, DEL, C1), every
// bidirectional formatting character, and every byte that is not valid UTF-8 becomes U+FFFD, so
// the reader sees that something was there. Everything else passes unchanged.

#include <string>
#include <string_view>

std::string printableLine(std::string_view text);
