// Data linked into the executable, found by type and name, in place of the resources that Windows
// keeps in an executable (paks of type "PAK" among them).
// A piece of data registers itself while static objects are constructed, through a LinkedResource
// object of static storage next to the bytes (or KV_LINK_FILE, which also links a file's bytes in
// with the assembler's .incbin). Registration must be finished before the lookups run: they are
// made from main on, so everything registered by static constructors is seen. Nothing is ever
// unregistered. The registered bytes must be of static storage too. Lookups are callable from any
// thread once main runs.
// The linker keeps an object of a static library only when something refers to it: put linked
// data into a source of the executable itself, not of a library.
#pragma once
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {
namespace OS {

struct LinkedResource {
  const char *type;
  CChar *name;
  CPtr data;
  Long size;
  const LinkedResource *next; // the registry is a list of these objects

  LinkedResource(const char *type, CChar *name, CPtr data, Long size); // registers itself
  LinkedResource(const LinkedResource &) = delete;
  LinkedResource &operator=(const LinkedResource &) = delete;
};

// The names registered under type (case-sensitive), in ascending order of their UTF-16 codes, so
// that the order does not depend on the order of static construction. A name registered twice is
// listed once and found as the one registered last.
std::vector<std::u16string> LinkedResourceNames(const char *type);
// The bytes of the resource; false when nothing of that type and name is registered.
Bool FindLinkedResource(const char *type, CChar *name, CPtr &data, Long &size);

} // namespace OS
} // namespace KV

// Links the file at path (a string literal: a full path, or one the assembler finds from where the
// compiler runs) into the executable and registers it under type and name. id names the symbols
// (letters, digits, "_"), unique in the program. The compiler does not see the file: a build that
// makes it must add it to the source's dependencies (the OBJECT_DEPENDS source property in CMake).
#define KV_LINK_FILE(id, type, name, path)                                                             \
  __asm__(".pushsection .rodata\n"                                                                     \
          ".balign 16\n"                                                                               \
          "kv_linked_" #id ":\n"                                                                       \
          ".incbin \"" path "\"\n"                                                                     \
          "kv_linked_" #id "_end:\n"                                                                   \
          ".popsection\n");                                                                            \
  extern "C" const KV::Byte kv_linked_##id[], kv_linked_##id##_end[];                                  \
  static const KV::OS::LinkedResource kv_linked_resource_##id(type, name, kv_linked_##id,                \
                                                              kv_linked_##id##_end - kv_linked_##id)
