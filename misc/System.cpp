// System helpers: integers, paths, file kinds, shell, folders, random text, registry.
#include "misc/System.h"
#include "misc/Text.h"
#include "math/Random.h"
#include "port/os/Folders.h"
#include "port/os/Process.h"
#include "port/os/Registry.h"
#include "port/os/Shell.h"

#include <vector>

namespace KV {

// --- integers ---

// In unsigned arithmetic: the sum may pass the largest Int.
Int RoundUp2(Int x) { return Int((UInt(x) + 1) & ~1u); }
Int RoundUp4(Int x) { return Int((UInt(x) + 3) & ~3u); }
Int RoundUp8(Int x) { return Int((UInt(x) + 7) & ~7u); }

UInt PowerOf2AtMost(UInt x) { return x ? 1u << HighestBitIndex(x) : 0; }

UInt RoundToPow2(UInt x) {
  UInt b = PowerOf2AtMost(x);
  return b == 0x80000000u || x <= b + b / 2 ? b : b * 2;
}

// In 64 bits: x - min and the span max - min + 1 may pass the Int range (the full range has a
// span of 2^32).
Int WrapInRange(Int x, Int min, Int max) {
  Long span = Long(max) - min + 1;
  if (span == 0) return min;
  Long r = (Long(x) - min) % span;
  return Int(r < 0 ? max + r + 1 : min + r);
}

// --- paths ---

static Bool IsSeparator(Char c) { return c == '/' || c == '\\'; }
static Bool IsDriveLetter(Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static Int TextLen(CChar *t) {
  Int n = 0;
  if (t)
    while (t[n]) n++;
  return n;
}

static Bool IsDrivePath(CChar *t, Int len) {
  return (len == 2 || (len == 3 && IsSeparator(t[2]))) && IsDriveLetter(t[0]) && t[1] == ':';
}

static Int FirstSeparator(CChar *t, Int len) {
  for (Int i = 0; i < len; i++)
    if (IsSeparator(t[i])) return i;
  return -1;
}
static Int LastSeparator(CChar *t, Int len) {
  for (Int i = len - 1; i >= 0; i--)
    if (IsSeparator(t[i])) return i;
  return -1;
}

// Positions and lengths of the parts; the C and Str forms share them.
static Int FileNameStart(CChar *t, Int len) { return IsDrivePath(t, len) ? 0 : LastSeparator(t, len) + 1; }
static Int ExtensionStart(CChar *t, Int len) { // -1: none
  for (Int i = len - 1; i >= 0; i--) {
    if (t[i] == '.') return i + 1;
    if (IsSeparator(t[i])) return -1;
  }
  return -1;
}
static Int WithoutExtLength(CChar *t, Int len) {
  Int ext = ExtensionStart(t, len);
  return ext < 0 ? len : ext - 1;
}
static Int FolderLength(CChar *t, Int len) {
  if (IsDrivePath(t, len)) return 0;
  Int sep = LastSeparator(t, len);
  return sep < 0 ? 0 : sep == 0 ? 1 : sep;
}
static Int FirstPartLength(CChar *t, Int len) {
  Int sep = FirstSeparator(t, len);
  return sep < 0 ? len : sep;
}

static Str Part(const Str &s, Int start, Int length) {
  Str r;
  if (length > 0) r.assign(s.text() + start, length);
  return r;
}

// The first n characters of the (cut) path into dest.
static CChar *IntoBuffer(CChar *path, Int n, PathBuffer &dest) {
  for (Int i = 0; i < n; i++) dest[i] = path[i];
  dest[n] = 0;
  return dest;
}
static Int CutLength(CChar *path) {
  Int n = TextLen(path);
  return n < PATH_BUFFER_ELMS - 1 ? n : PATH_BUFFER_ELMS - 1;
}

Bool IsDrivePath(CChar *path) { return IsDrivePath(path, TextLen(path)); }

Bool HasDrive(const Str &path) {
  CChar *t = path.text();
  return path.length() >= 2 && IsDriveLetter(t[0]) && t[1] == ':' && (!t[2] || IsSeparator(t[2]));
}

// A path from "/" is full on this system; the disk layer takes a leading "\" as a folder name.
Bool IsFullPath(const Str &path) {
  CChar *t = path.text();
  return HasDrive(path) || (t[0] == '\\' && t[1] == '\\') || t[0] == '/';
}

CChar *PathFileName(CChar *path) { return path ? path + FileNameStart(path, TextLen(path)) : nullptr; }
Str PathFileName(const Str &path) {
  Int start = FileNameStart(path.text(), path.length());
  return Part(path, start, path.length() - start);
}

CChar *PathExtension(CChar *path) {
  Int ext = ExtensionStart(path, TextLen(path));
  return ext < 0 ? nullptr : path + ext;
}
Str PathExtension(const Str &path) {
  Int ext = ExtensionStart(path.text(), path.length());
  return ext < 0 ? Str() : Part(path, ext, path.length() - ext);
}

CChar *PathWithoutExt(CChar *path, PathBuffer &dest) {
  Int n = CutLength(path);
  return IntoBuffer(path, WithoutExtLength(path, n), dest);
}
Str PathWithoutExt(const Str &path) { return Part(path, 0, WithoutExtLength(path.text(), path.length())); }

CChar *PathFolder(CChar *path, PathBuffer &dest) {
  Int n = CutLength(path);
  return IntoBuffer(path, FolderLength(path, n), dest);
}
Str PathFolder(const Str &path) { return Part(path, 0, FolderLength(path.text(), path.length())); }

CChar *PathFirstPart(CChar *path, PathBuffer &dest) {
  Int n = CutLength(path);
  return IntoBuffer(path, FirstPartLength(path, n), dest);
}
Str PathFirstPart(const Str &path) { return Part(path, 0, FirstPartLength(path.text(), path.length())); }

CChar *PathAfterFirstPart(CChar *path) {
  Int sep = FirstSeparator(path, TextLen(path));
  return sep < 0 ? nullptr : path + sep + 1;
}
Str PathAfterFirstPart(const Str &path) {
  Int sep = FirstSeparator(path.text(), path.length());
  return sep < 0 ? Str() : Part(path, sep + 1, path.length() - sep - 1);
}

Str PathResolveDots(const Str &path) {
  CChar *t = path.text();
  Int len = path.length();
  std::vector<Char> r;
  r.reserve(size_t(len));
  for (Int i = 0; i < len;) { // i is at the start of a component
    if (t[i] == '.' && i + 2 < len && t[i + 1] == '.' && IsSeparator(t[i + 2])) {
      if (r.size() > 1 && IsSeparator(r.back())) r.pop_back();
      while (!r.empty() && !IsSeparator(r.back())) r.pop_back();
      i += 3;
      continue;
    }
    while (i < len) {
      Char c = t[i++];
      r.push_back(c);
      if (IsSeparator(c)) break;
    }
  }
  Str out;
  if (!r.empty()) out.assign(r.data(), Int(r.size()));
  return out;
}

Str FileNameSafe(const Str &name) {
  static const Char banned[] = u"\"*/:<>?\\|";
  CChar *t = name.text();
  std::vector<Char> r;
  r.reserve(size_t(name.length()));
  for (Int i = 0; i < name.length(); i++) {
    Bool keep = true;
    for (Int k = 0; banned[k]; k++)
      if (t[i] == banned[k]) keep = false;
    if (keep) r.push_back(t[i]);
  }
  Str out;
  if (!r.empty()) out.assign(r.data(), Int(r.size()));
  return out;
}

// --- file kinds ---

struct FileKindExts {
  Int kind;
  CChar8 *exts[17]; // null-ended
};
static const FileKindExts FileKindTable[] = {
    {FILE_KIND_TEXT, {"txt"}},
    {FILE_KIND_IMAGE, {"bmp", "jpg", "jpeg", "png", "tga", "tif", "tiff", "dds", "psd", "gfx", "gif"}},
    {FILE_KIND_SOUND, {"mp3", "ogg", "wma", "wav", "m4a", "flac", "sfx"}},
    {FILE_KIND_MATERIAL, {"mtrl"}},
    {FILE_KIND_MESH,
     {"mshb", "mesh", "mshg", "3ds", "ase", "obj", "ms3d", "wrl", "b3d", "dae", "fbx", "x", "psk", "psa", "bvh", "scene"}},
    {FILE_KIND_PHYS, {"phsp", "phys", "phsg"}},
    {FILE_KIND_VIDEO,
     {"avi", "mpg", "mpeg", "mp4", "m4v", "mkv", "wmv", "rmvb", "divx", "ogm", "ogv", "theora", "vob", "flv"}},
};

Int FileKindByExt(const Str &ext) {
  for (const FileKindExts &k : FileKindTable)
    for (Int i = 0; k.exts[i]; i++)
      if (EqualText(ext.text(), k.exts[i])) return k.kind;
  return FILE_KIND_NONE;
}

// Linux executables and libraries carry no version record.
Int FileVersionMajor(const Str &file) { return -1; }

// --- shell ---

static Str ForwardSlashes(const Str &path) { return ReplaceChar(path, u'\\', u'/'); }

Bool ShellOpenTarget(const Str &path, const Str &currentFolder, Str &target, Str &folder) {
  target.clear();
  folder.clear();
  if (!path.length()) return false;
  if (TextStartsWith(path.text(), "http://") || TextStartsWith(path.text(), "https://")) {
    target = path;
    return true;
  }
  if (IsFullPath(path)) {
    target = ForwardSlashes(path);
  } else {
    if (!currentFolder.length()) return false;
    Str full = currentFolder;
    full += u'/';
    full += path;
    target = ForwardSlashes(full);
  }
  // The opener would take a leading '-' for an option.
  if (target.firstChar() == '-') target = Str(u"./") + target;
  folder = PathFolder(target);
  return true;
}

// Parameters as a command line splits them: words between spaces or tabs, '"' quoting spaces
// (the quotes dropped), and \" a quote of its own.
static std::vector<std::u16string> ShellParams(const Str &params) {
  std::vector<std::u16string> words;
  std::u16string word;
  Bool inWord = false, quoted = false;
  CChar *p = params.text();
  for (Int i = 0, n = params.length(); i < n; i++) {
    Char c = p[i];
    if (c == '\\' && i + 1 < n && p[i + 1] == '"') {
      word += u'"';
      inWord = true;
      i++;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

Bool ShellOpen(const Str &path, const Str &params, Bool hide) {
  if (!path.length()) return true;
  Str target, folder;
  std::u16string current = OS::WorkingFolder();
  if (!ShellOpenTarget(path, Str(current.c_str()), target, folder)) return false;
  if (!params.length()) return OS::DesktopOpen(target.text(), folder.text());
  // Only a program takes parameters: it is started itself, each parameter one argument.
  if (!OS::IsProgram(target.text())) return false;
  return OS::ProgramStart(target.text(), ShellParams(params), folder.text());
}

// --- folders ---

Str SystemFolder(Int kind) {
  OS::KnownFolderKind folder;
  switch (kind) {
    case 1: folder = OS::FOLDER_DESKTOP; break;
    case 2: folder = OS::FOLDER_PROGRAMS_INSTALL; break;
    case 3: folder = OS::FOLDER_MENU; break;
    case 4: folder = OS::FOLDER_MENU_PROGRAMS; break;
    case 5: folder = OS::FOLDER_STARTUP; break;
    case 6: folder = OS::FOLDER_FAVORITES; break;
    case 7: folder = OS::FOLDER_DOCUMENTS; break;
    case 8:
    case 9: folder = OS::FOLDER_APP_DATA; break;
    case 10: folder = OS::FOLDER_COMMON_APP_DATA; break;
    default: return Str();
  }
  return Str(OS::KnownFolder(folder).c_str());
}

// --- random text ---

Str RandomText(Int length, Bool letters, Bool digits, Bool symbols) {
  Char set[26 + 10 + 36];
  Int n = 0;
  auto add = [&](CChar *chars) {
    for (Int i = 0; chars[i]; i++) set[n++] = chars[i];
  };
  if (letters) add(u"abcdefghijklmnopqrstuvwxyz");
  if (digits) add(u"0123456789");
  if (symbols) add(u"~!@#$%^&*()_-+=[]{};:,.<>?'\"/|\\");
  Str out;
  if (length <= 0 || !n) return out;
  std::vector<Char> text(static_cast<size_t>(length));
  for (Char &c : text) c = set[RandomGen.below(UInt(n))];
  out.assign(text.data(), length);
  return out;
}

// --- registry ---

Int RegistryRead(Int root, const Str &path, Memc<Byte> &data) {
  data.clear();
  if (root < 0 || root > 3) return REGISTRY_VALUE_NONE;
  Str key = ReplaceChar(PathFolder(path), u'/', u'\\'), name = PathFileName(path);
  UInt type;
  std::vector<Byte> bytes;
  if (!OS::RegistryQuery(root, key.text(), name.text(), type, bytes)) return REGISTRY_VALUE_NONE;
  Int kind;
  switch (type) {
    case OS::REGISTRY_TYPE_TEXT: kind = REGISTRY_VALUE_TEXT; break;
    case OS::REGISTRY_TYPE_UINT: kind = REGISTRY_VALUE_UINT; break;
    case OS::REGISTRY_TYPE_ULONG: kind = REGISTRY_VALUE_ULONG; break;
    case OS::REGISTRY_TYPE_BINARY: kind = REGISTRY_VALUE_BINARY; break;
    default: return REGISTRY_VALUE_NONE;
  }
  data.resize(Int(bytes.size()));
  for (Int i = 0; i < data.count; i++) data[i] = bytes[size_t(i)];
  return kind;
}

Str RegistryGetText(Int root, const Str &path, Bool *found) {
  Memc<Byte> data;
  Str out;
  Bool text = RegistryRead(root, path, data) == REGISTRY_VALUE_TEXT;
  if (found) *found = text;
  if (!text) return out;
  Int chars = data.count / 2, n = 0;
  std::vector<Char> buf(static_cast<size_t>(chars));
  while (n < chars) {
    Char c = Char(data[n * 2] | data[n * 2 + 1] << 8); // UTF-16, little-endian
    if (!c) break;
    buf[size_t(n++)] = c;
  }
  if (n) out.assign(buf.data(), n);
  return out;
}

Str VisualStudioFolder(Int version, Bool express) {
  Str path = u"Software/Microsoft/";
  path += express ? u"VCExpress" : u"VisualStudio";
  path += u'/';
  path += version;
  path += u".0/Setup/VS/ProductDir";
  return RegistryGetText(2, path);
}

} // namespace KV
