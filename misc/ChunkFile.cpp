// Chunk files: the writer's frame and size patching, the reader's walk.
#include "misc/ChunkFile.h"
#include "misc/File.h"

namespace KV {

// Writes and walks a sequence of named, versioned chunks in a File, where a chunk's size is known
// only after its data is written. The writer therefore puts a zero size, remembers where it lies
// in sizePos_, and endChunk goes back to fill it in; beginning another chunk, changing files,
// ending or detaching all do this first. The reader works the other way: init checks the magic,
// then next reads one frame header, notes where the following frame starts and narrows the File to
// the data.
static constexpr Byte CHUNK_MAGIC[4] = {'C', 'H', 'N', 'K'};
static constexpr Byte CHUNK_NEXT = 1, CHUNK_END = 0;

// --- writer ---
ChunkFileWriter::ChunkFileWriter(File &file) : file_(&file) { file.put(CHUNK_MAGIC, 4); }

void ChunkFileWriter::beginFile(File &file) {
  endChunk();
  file_ = &file;
  if (file.pos() == 0) file.put(CHUNK_MAGIC, 4);
}

void ChunkFileWriter::restart(File &file) {
  if (file_) {
    endChunk();
    file_->putByte(CHUNK_END);
  }
  file_ = &file;
  file.put(CHUNK_MAGIC, 4);
}

File *ChunkFileWriter::beginChunk(const Str &name, UInt version) {
  if (!file_) return nullptr;
  endChunk();
  file_->putByte(CHUNK_NEXT).putStr(name).putUInt(version);
  sizePos_ = file_->pos();
  file_->putUInt(0);
  return file_;
}

void ChunkFileWriter::endChunk() {
  if (!sizePos_ || !file_) return;
  Long end = file_->pos();
  file_->pos(sizePos_);
  // The 4 is the size field itself: with the field at 20 and the end at 34, the data is 34 - 20 -
  // 4 = 10 bytes.
  file_->putUInt(UInt(end - sizePos_ - 4));
  file_->pos(end);
  sizePos_ = 0;
}

void ChunkFileWriter::end() {
  if (!file_) return;
  endChunk();
  file_->putByte(CHUNK_END);
  file_ = nullptr;
}

void ChunkFileWriter::detach() {
  endChunk();
  file_ = nullptr;
}

// --- reader ---
void ChunkFileReader::clear() {
  version_ = 0;
  next_ = savedSize_ = savedPos_ = 0;
  name_.clear();
  file_ = nullptr;
  failed_ = false;
}

Bool ChunkFileReader::init(File &file) {
  clear();
  Byte magic[4];
  if (!file.get(magic, 4) || magic[0] != 'C' || magic[1] != 'H' || magic[2] != 'N' || magic[3] != 'K') return false;
  file_ = &file;
  savedSize_ = file.size();
  next_ = file.pos();
  return true;
}

File *ChunkFileReader::next() {
  if (!file_) return nullptr;
  File &f = *file_;
  f.leaveSection(savedSize_, savedPos_);
  name_.clear();
  version_ = 0;
  Byte more;
  if (failed_ || !f.pos(next_) || !f.get(&more, 1)) {
    failed_ = true;
    return nullptr;
  }
  if (more == CHUNK_END) return nullptr;
  UInt size;
  if (!f.getStr(name_) || !f.get(&version_, 4) || !f.get(&size, 4) || size > f.left()) {
    failed_ = true; // a damaged frame: nothing after it can be trusted
    return nullptr;
  }
  // Taken before enterSection, while positions still count from the start of the whole file.
  next_ = f.pos() + size;
  f.enterSection(savedSize_, savedPos_, size);
  return &f;
}

} // namespace KV
