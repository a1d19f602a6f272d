// Random UUIDs over getrandom.
#include "port/os/Uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace KV {
namespace OS {

// Reads until size bytes have arrived, since one read may return fewer; end of file or an error
// other than EINTR leaves done short, which reports failure.
static Bool ReadDevUrandom(Byte *out, size_t size) {
  Int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  close(fd);
  return done == size;
}

static Bool RandomBytes(Byte *out, size_t size) {
  size_t done = 0;
  while (done < size) {
    // A call may fill only part of the buffer. When the kernel lacks the call, the fallback fills
    // the whole buffer from its start.
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0 && errno == ENOSYS) return ReadDevUrandom(out, size);
    else return false;
  }
  return true;
}

Bool NewUuid(Byte (&out)[16]) {
  if (!RandomBytes(out, sizeof(out))) {
    // A failed read may have left some random bytes behind.
    std::memset(out, 0, sizeof(out));
    return false;
  }
  // Only the high half changes: 0xAB becomes 0x4B.
  out[7] = Byte((out[7] & 0x0F) | 0x40); // version 4: random
  out[8] = Byte((out[8] & 0x3F) | 0x80); // the standard variant
  return true;
}

} // namespace OS
} // namespace KV
