#pragma once

#include <string>

// Makes a Unix socket node at path (bound, then its descriptor closed: the node stays until it is
// removed), for tests of names that lead to something other than a file or a terminal. False
// when the socket cannot be made or bound, or the path is too long for a socket address.
bool MakeSocketNode(const std::string& path);
