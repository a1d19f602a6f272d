// What the Data Browser's tests share: times, files with a given time, index paks made from a
// list of names, and the image store kept from loading the entry icons (tests draw nothing).
#pragma once
#include "graphics/Image.h"
#include "misc/DateTime.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Pak.h"
#include "misc/PakCreate.h"
#include "misc/Text.h"
#include "misc/Str.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV {
namespace Test {

// A name of ASCII letters as a std::string, for comparisons in the tests.
inline std::string Narrow(const Str &s) {
  std::string r;
  for (CChar *c = s.text(); *c; c++) r += char(*c);
  return r;
}

inline DateTime T(Int year, Int month, Int day, Int hour, Int minute, Int second) {
  DateTime t;
  t.year = year;
  t.month = Byte(month);
  t.day = Byte(day);
  t.hour = Byte(hour);
  t.minute = Byte(minute);
  t.second = Byte(second);
  return t;
}

inline void WriteFile(const std::string &path, const std::string &text, const DateTime &time) {
  File f;
  ASSERT_TRUE(f.write(S(path)));
  f.put(text.data(), Int(text.size()));
  ASSERT_TRUE(f.flush());
  f.close();
  ASSERT_TRUE(FileSetTime(S(path), time));
}

// Index entries: "a/b" names a file b in folder a; a name ending in "/" is a folder.
struct IndexEntry {
  std::string name;
  DateTime time;
  Int size = 0;
};

inline void AddIndexNode(Memb<PakNode> &top, PakNode *parent, const std::string &path, const IndexEntry &e,
                         std::vector<std::unique_ptr<File>> &datas) {
  size_t slash = path.find('/');
  std::string head = path.substr(0, slash);
  Str name = S(head);
  PakNode *node = nullptr;
  if (parent) {
    Int i = parent->findChild(name.text());
    node = i >= 0 ? &parent->child(i) : &parent->newChild();
  } else {
    for (Int i = 0; i < top.count && !node; i++)
      if (EqualText(top[i].name.text(), name.text())) node = &top[i];
    if (!node) node = &top.New();
  }
  node->name = name;
  node->modifyTime = e.time;
  if (slash == std::string::npos) {
    auto data = std::make_unique<File>();
    data->writeMemory();
    for (Int k = 0; k < e.size; k++) data->putByte(Byte('x'));
    data->pos(0);
    node->data = data.get();
    datas.push_back(std::move(data));
    return;
  }
  node->folder = true;
  if (slash + 1 < path.size()) AddIndexNode(top, node, path.substr(slash + 1), e, datas);
}

inline Bool MakeIndex(Pak &pak, const std::string &path, const std::vector<IndexEntry> &entries) {
  Memb<PakNode> top(32);
  std::vector<std::unique_ptr<File>> datas;
  for (const IndexEntry &e : entries) AddIndexNode(top, nullptr, e.name, e, datas);
  return PakCreate(pak, top, S(path), PAK_CREATE_CHECKSUMS);
}

// Icons come from the image store; in these tests it keeps named dummies and loads nothing.
struct DummyImages {
  Int saved = ImageStore.mode;
  DummyImages() { ImageStore.mode = RESOURCE_ALL_DUMMY; }
  ~DummyImages() { ImageStore.mode = saved; }
};

inline std::string Name(const ImageRef &r) {
  CChar *n = r ? ImageStore.fileName(r.resource()) : nullptr;
  std::string s;
  for (; n && *n; n++) s += char(*n);
  return s;
}

} // namespace Test
} // namespace KV
