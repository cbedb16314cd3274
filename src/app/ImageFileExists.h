#pragma once

#include <string_view>

// Whether the file system holds an entry at the image path exactly as typed: no wildcard
// expansion, a folder counts as found (the load then refuses it with its own message), and a
// dangling symbolic link counts too. An empty path, or one of PATH_MAX bytes or more (which no
// system call accepts), is never found.
bool ImageFileExists(std::string_view path);
