// Chunk files: named, versioned, length-prefixed blocks inside any File, so that a reader can skip
// blocks it does not know and each block keeps its own version.
// Layout (little-endian): "CHNK"; per chunk the byte 1, the name (File::putStr form), the version
// (u32), the size of the data (u32) and the data; at the end the byte 0.
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"

namespace KV {

class File;

class ChunkFileWriter {
 public:
  ChunkFileWriter() = default;         // detached
  explicit ChunkFileWriter(File &file); // attaches and writes the magic

  // Ends any open chunk and attaches; the magic is written only at position 0, so a caller can
  // continue a file it has started.
  void beginFile(File &file);
  // When attached, ends the open chunk and writes the end byte; then attaches to file and always
  // writes the magic.
  void restart(File &file);
  // Ends the open chunk and opens a new one; the File to write its data into, null when detached.
  File *beginChunk(const Str &name, UInt version);
  void endChunk(); // patches the open chunk's size
  void end();      // ends the open chunk, writes the end byte and detaches
  void detach();   // ends the open chunk and detaches without the end byte

 private:
  Long sizePos_ = 0; // the open chunk's size field; 0 = none
  File *file_ = nullptr;
};

class ChunkFileReader {
 public:
  ChunkFileReader() = default;
  explicit ChunkFileReader(File &file) { init(file); }

  // Reads the magic; anything but "CHNK" is false and leaves the reader detached.
  Bool init(File &file);
  // The File narrowed to the next chunk's data (it starts at 0 and ends with the chunk), or null
  // at the end byte, when detached, or when the frame is damaged (failed then tells). Each call
  // first gives the File back its whole extent, so a loader may read any part of its chunk.
  File *next();

  const Str &name() const { return name_; }
  UInt version() const { return version_; }
  // The walk stopped at damaged data: a chunk frame cut short or a size beyond the file's end.
  Bool failed() const { return failed_; }

 private:
  UInt version_ = 0;
  Long next_ = 0;
  Long savedSize_ = 0, savedPos_ = 0; // for File::leaveSection
  Str name_;
  File *file_ = nullptr;
  Bool failed_ = false;

  void clear();
};

} // namespace KV
