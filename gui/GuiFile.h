// Reading raw fixed-width values in the Gui's loaders, with the result of the read.
#pragma once
#include "misc/File.h"

namespace KV {

template <typename T> inline Bool GetRaw(File &f, T &v) { return f.get(&v, Int(sizeof(T))); }

} // namespace KV
