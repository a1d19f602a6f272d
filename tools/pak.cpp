// pak: the command-line pak tool of the build.
//   pak create <folder> <pak> [--codec none|zlib|lzma|snappy|rle] [--level 0-9] [--key HEX] [--checksums]
//   pak list <pak> [--key HEX]
//   pak extract <pak> <folder> [--key HEX]
// HEX is the cipher key: 64 hexadecimal digits, the 16 addend bytes then the 16 mask bytes.
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
// Sections: command line, create, list, extract, main.
#include "misc/FileSystem.h"
#include "misc/Pak.h"
#include "misc/PakCreate.h"
#include "misc/Secure.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/compress/Compress.h"
#include "port/os/Dir.h"
#include "port/os/Utf8.h"
#include "tools/ToolArgs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace KV;

namespace {

// --- command line ---
struct Options {
  std::string command;           // create, list or extract
  std::vector<std::string> args; // its operands, options taken out
  Int codec = COMPRESS_NONE;
  Int level = 9;
  Bool checksums = false;
  Bool keyed = false;
  Secure key;
};

Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }
std::string Utf8(const Str &s) { return OS::Utf8FromText(s.text()); }

Bool ParseKey(const char *hex, Secure &key) {
  if (std::strlen(hex) != 2 * Secure::KEY_SIZE) return false;
  for (Int i = 0; i < Secure::KEY_SIZE; i++) {
    Int v = 0;
    for (Int d = 0; d < 2; d++) {
      char c = hex[2 * i + d];
      Int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (x < 0) return false;
      v = v * 16 + x;
    }
    key.key[i] = Byte(v);
  }
  return true;
}

const char UsageText[] =
    "usage: pak create <folder> <pak> [--codec none|zlib|lzma|snappy|rle] [--level 0-9] [--key HEX] [--checksums]\n"
    "       pak list <pak> [--key HEX]\n"
    "       pak extract <pak> <folder> [--key HEX]\n"
    "HEX: 64 hexadecimal digits, the 16 addend bytes then the 16 mask bytes of the cipher key";

int Usage() { return ToolUsageError(UsageText, "wrong arguments"); }

// -1 when the command goes on, else the exit code.
int ParseOptions(int argc, char **argv, Options &o) {
  static const char *codecs[] = {"none", "zlib", "lzma", "snappy", "rle"};
  ToolArgs args;
  if (int code = ParseToolArgs(argc, argv, UsageText,
                               {{"--codec", true}, {"--level", true}, {"--key", true}, {"--checksums", false}}, 1, 3, args);
      code >= 0)
    return code;
  if (args.has("--codec")) {
    const std::string name = args.value("--codec");
    o.codec = -1;
    for (Int c = 0; c < Elms(codecs); c++)
      if (name == codecs[c]) o.codec = c;
    if (o.codec < 0) return ToolUsageError(UsageText, "no codec \"" + name + "\"");
  }
  if (args.has("--level")) {
    const std::string v = args.value("--level");
    if (v.size() != 1 || v[0] < '0' || v[0] > '9') return ToolUsageError(UsageText, "--level takes 0 to 9");
    o.level = v[0] - '0';
  }
  if (args.has("--key")) {
    if (!ParseKey(args.value("--key").c_str(), o.key)) return ToolUsageError(UsageText, "--key takes 64 hexadecimal digits");
    o.keyed = true;
  }
  o.checksums = args.has("--checksums");
  o.command = args.operands[0];
  o.args.assign(args.operands.begin() + 1, args.operands.end());
  return -1;
}

// --- create ---
// The items of folder as nodes, sub-folders with their trees; files are read when they are written.
// Links to folders are left out: following them could walk out of the tree or round in a loop.
Bool AddFolder(const Str &folder, Memb<PakNode> *top, PakNode *parent) {
  FileSearch search(folder);
  while (search.next()) {
    if (search.type() != FINFO_FOLDER && search.type() != FINFO_FILE) continue;
    if (search.type() == FINFO_FOLDER && search.link()) continue;
    PakNode &node = parent ? parent->newChild() : top->New();
    const FileInfo &info = search.info();
    node.name = search.name();
    node.modifyTime = info.modifyTime;
    if (search.type() == FINFO_FOLDER) {
      node.folder = true;
      if (!AddFolder(search.pathName(), nullptr, &node)) return false;
    } else {
      node.diskPath = search.pathName();
      node.diskSize = info.size;
    }
  }
  return true;
}

int Create(const Options &o) {
  if (o.args.size() != 2) return Usage();
  Str folder = Text(o.args[0]), path = Text(o.args[1]);
  FileInfo info;
  if (!info.get(folder) || info.type != FINFO_FOLDER) {
    std::fprintf(stderr, "pak: \"%s\" is not a folder\n", o.args[0].c_str());
    return 1;
  }
  Memb<PakNode> nodes(32);
  if (!AddFolder(folder, &nodes, nullptr)) return 1;
  Pak pak;
  Int flags = o.checksums ? PAK_CREATE_CHECKSUMS : 0;
  if (!PakCreate(pak, nodes, path, flags, o.keyed ? const_cast<Secure *>(&o.key) : nullptr, o.codec, o.level)) {
    std::fprintf(stderr, "pak: can't create \"%s\"\n", o.args[1].c_str());
    return 1;
  }
  return 0;
}

// --- list ---
Bool Load(const Options &o, const std::string &path, Pak &pak) {
  if (pak.load(Text(path), o.keyed ? const_cast<Secure *>(&o.key) : nullptr)) return true;
  std::fprintf(stderr, "pak: can't load \"%s\"%s\n", path.c_str(), o.keyed ? "" : " (enciphered? give --key)");
  return false;
}

int List(const Options &o) {
  if (o.args.size() != 1) return Usage();
  Pak pak;
  if (!Load(o, o.args[0], pak)) return 1;
  // flags (d folder, c compressed, r removed), size, stored size, checksum, time, path
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &e = pak.entry(i);
    std::string flags = {e.folder() ? 'd' : '-', e.compressed() ? 'c' : '-', e.removed() ? 'r' : '-'};
    std::printf("%s %10d %10d %08X %s %s\n", flags.c_str(), e.size, e.storedSize, e.checksum,
                Utf8(e.modifyTime.asText(true)).c_str(), Utf8(pak.fullName(i)).c_str());
  }
  return 0;
}

// --- extract ---
// The entry's path below the target folder with '/' separators, or false when it could leave the
// folder: a ".." component, an empty one (a name starting with a separator: a full path), a drive.
Bool SafeRelativePath(const Str &name, Str &out) {
  if (IsFullPath(name)) return false;
  out.clear();
  Str part;
  for (CChar *c = name.text();; c++) {
    if (*c && *c != '/' && *c != '\\') {
      part += *c;
      continue;
    }
    if (!part.length() || EqualText(part, "..") || EqualText(part, ".")) return false;
    if (out.length()) out += u'/';
    out += part;
    part.clear();
    if (!*c) return true;
  }
}

// Whether a component of rel below target already exists on disk as a symbolic link. Names are
// matched without case at the disk boundary, so "Data/x" would go through an existing link "data":
// a write there could land anywhere.
Bool ThroughLink(const Str &target, const Str &rel) {
  Str path = target;
  for (CChar *c = rel.text();; c++) {
    if (*c && *c != '/') {
      path += *c;
      continue;
    }
    OS::DiskInfo d;
    if (OS::DiskInfoOf(path.text(), d, false) && d.link) return true;
    if (!*c) return false;
    path += u'/';
  }
}

Bool RefusedForALink(const Str &target, const Str &rel) {
  if (!ThroughLink(target + u"/", rel)) return false;
  std::fprintf(stderr, "pak: refusing to write \"%s\": a symbolic link is in its way\n", Utf8(rel).c_str());
  return true;
}

int Extract(const Options &o) {
  if (o.args.size() != 2) return Usage();
  Pak pak;
  if (!Load(o, o.args[0], pak)) return 1;
  Str target = Text(o.args[1]);
  // Every name is checked before anything is written.
  for (Int i = 0; i < pak.entryCount(); i++) {
    Str rel;
    if (!SafeRelativePath(pak.fullName(i), rel)) {
      std::fprintf(stderr, "pak: refusing the entry \"%s\": its path leaves the target folder\n",
                   Utf8(pak.fullName(i)).c_str());
      return 1;
    }
    if (!pak.entry(i).removed() && RefusedForALink(target, rel)) return 1;
  }
  if (!FolderCreate(target)) {
    std::fprintf(stderr, "pak: can't create \"%s\"\n", o.args[1].c_str());
    return 1;
  }
  File src, dest;
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &e = pak.entry(i);
    if (e.removed()) continue;
    Str rel;
    SafeRelativePath(pak.fullName(i), rel);
    Str path = target + u"/" + rel;
    if (RefusedForALink(target, rel)) return 1; // checked again: the folder may have changed since
    Bool ok;
    if (e.folder() || e.children) { // older layouts mark no folders
      ok = FolderCreate(path);
    } else {
      ok = FolderCreate(PathFolder(path)) && src.readPak(pak.fileEntry(e)) && dest.write(path) &&
           src.copy(dest, 0, nullptr, -1, true);
      dest.close();
    }
    if (ok) FileSetTime(path, e.modifyTime);
    if (!ok) {
      std::fprintf(stderr, "pak: can't extract \"%s\"\n", Utf8(rel).c_str());
      return 1;
    }
  }
  return 0;
}

} // namespace

// --- main ---
int main(int argc, char **argv) {
  Options o;
  if (int code = ParseOptions(argc, argv, o); code >= 0) return code;
  const std::string &command = o.command;
  if (command == "create") return Create(o);
  if (command == "list") return List(o);
  if (command == "extract") return Extract(o);
  return Usage();
}
