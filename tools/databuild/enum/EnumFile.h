// The ".enum" writer of the data build: an enumeration's name and element names in, the file the
// game's Enum reads out, its order array sorted as Enum::find compares (8-bit, without case).
#pragma once
#include <string>
#include <vector>

namespace KV {

// Element i of elements gets value i. False, with why in error, for a name of 64 bytes or more,
// an empty element, an element twice (without case: find could reach only one of them), or a file
// that can't be written (replaced atomically).
bool WriteEnumFile(const std::string &path, const std::string &name, const std::vector<std::string> &elements,
                   std::string &error);

// The element names of a text list: one a line, in value order; blank lines and lines starting
// with '#' are not elements. False when the file can't be read.
bool ReadEnumList(const std::string &path, std::vector<std::string> &elements);

} // namespace KV
