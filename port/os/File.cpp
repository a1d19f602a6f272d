// Disk files: open, read, write, seek, length, and the case-insensitive name resolution.
#include "port/os/File.h"
#include "port/os/Utf8.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV {
namespace OS {

// --- names ---
// Simple case folding of the alphabets that data names are written in (Latin, Greek, Cyrillic).
static Char FoldChar(Char c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? Char(c + 32) : c;
  // 0xD7 is the multiplication sign, which has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return Char(c + 32);
  if (c >= 0x100 && c <= 0x17F) {
    // These have no partner at the next code, so the even and odd rule below would pair them
    // wrongly.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    // Upper case is even in most of this block (0x100 pairs with 0x101) but odd in these two
    // ranges (0x139 pairs with 0x13A).
    Bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    Bool upper = oddUpper ? (c & 1) : !(c & 1);
    return upper ? Char(c + 1) : c;
  }
  // 0x3A2 is an unassigned gap in the Greek capitals.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return Char(c + 32);
  if (c >= 0x410 && c <= 0x42F) return Char(c + 32);
  if (c >= 0x400 && c <= 0x40F) return Char(c + 80);
  return c;
}

static std::u16string Folded(const std::u16string &s) {
  std::u16string f(s);
  for (Char &c : f) c = FoldChar(c);
  return f;
}

static Bool Exists(const std::string &name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without case; empty when none does.
static std::string FindEntry(const std::string &folder, const std::string &name) {
  DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::string();
  std::u16string want = Folded(TextFromUtf8(name.c_str()));
  std::string best;
  // The whole folder is read and the smallest match in byte order kept, so the answer does not
  // depend on the order readdir gives.
  while (dirent *e = ::readdir(dir)) {
    std::string entry = e->d_name;
    if (Folded(TextFromUtf8(entry.c_str())) == want && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(dir);
  return best;
}

std::string DiskName(CChar *path) {
  std::string name = Utf8FromText(path);
  for (char &c : name)
    if (c == '\\') c = '/';
  // An exact name wins and costs one stat; the folders are searched only when it is missing.
  if (name.empty() || Exists(name)) return name;

  std::string out = name[0] == '/' ? "/" : "";
  size_t i = out.size();
  // Cleared at the first component without a match, after which the rest is copied as given. With
  // "data/maps" on disk, "Data\Maps\New.txt" becomes "data/maps/New.txt".
  Bool resolving = true;
  while (i < name.size()) {
    size_t end = name.find('/', i);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(i, end - i);
    if (!out.empty() && out.back() != '/') out += '/';
    if (resolving && !part.empty() && part != "." && part != ".." && !Exists(out + part)) {
      std::string found = FindEntry(out, part);
      if (found.empty()) resolving = false;
      else part = found;
    }
    out += part;
    i = end + 1;
    // True only when the "/" just found is the last character; the loop then ends, so nothing else
    // would add it.
    if (end == name.size() - 1) out += '/'; // keep a trailing separator
  }
  return out;
}

// --- handles ---
Int DiskOpen(CChar *path, DiskOpenMode mode) {
  if (!path || !path[0]) return -1;
  std::string name = DiskName(path);
  Int flags = O_CLOEXEC;
  switch (mode) {
    case DISK_READ: flags |= O_RDONLY; break;
    case DISK_WRITE: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case DISK_APPEND: flags |= O_WRONLY | O_CREAT; break;
    default: return -1;
  }
  Int fd;
  do fd = ::open(name.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // The system lets a folder be opened for reading, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Without O_APPEND the end is only the starting position, and a later DiskSeek can move where
  // writes go.
  if (mode == DISK_APPEND && ::lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void DiskClose(Int handle) {
  if (handle >= 0) ::close(handle);
}

Long DiskRead(Int handle, Ptr data, Long size) {
  Long done = 0;
  while (done < size) {
    ssize_t r = ::read(handle, static_cast<char *>(data) + done, size_t(size - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are not lost to a later error: the caller gets the short count.
      return done ? done : -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

Long DiskWrite(Int handle, CPtr data, Long size) {
  Long done = 0;
  while (done < size) {
    ssize_t w = ::write(handle, static_cast<const char *>(data) + done, size_t(size - done));
    if (w < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A write that takes nothing ends the loop, which would otherwise repeat without progress.
    if (w == 0) break;
    done += w;
  }
  return done;
}

Long DiskSeek(Int handle, Long pos, Bool fromEnd) {
  off_t r = ::lseek(handle, off_t(pos), fromEnd ? SEEK_END : SEEK_SET);
  return r < 0 ? -1 : Long(r);
}

Long DiskLength(Int handle) {
  struct stat st;
  // fstat leaves the read and write position alone, unlike seeking to the end.
  return ::fstat(handle, &st) == 0 ? Long(st.st_size) : -1;
}

} // namespace OS
} // namespace KV
