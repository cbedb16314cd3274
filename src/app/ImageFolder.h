#pragma once

#include <string>
#include <string_view>

// The folder of the image path as typed, absolute, when that folder exists (a path that names
// a folder is its own); empty when the path is empty, names no folder of its own or the
// folder does not exist.
std::string ImageFolder(std::string_view path);
