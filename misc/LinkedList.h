// Doubly linked list: every element sits in its own heap node behind the two links, so its
// address never changes. No lock: the owner guards it.
#pragma once
#include "misc/MemCommon.h"

namespace KV {

struct LinkedListNode {
  LinkedListNode *prev, *next;

  // The element follows the links; 16 bytes keep it aligned for anything the heap aligns.
  Ptr data() { return reinterpret_cast<Byte *>(this) + sizeof(LinkedListNode); }
  static LinkedListNode *ofData(CPtr elm) {
    return reinterpret_cast<LinkedListNode *>(const_cast<Byte *>(static_cast<const Byte *>(elm)) - sizeof(LinkedListNode));
  }
};
static_assert(sizeof(LinkedListNode) == 16, "the element follows the two links");

struct LinkedList {
  LinkedListNode *first = nullptr, *last = nullptr;
  Int count = 0;
  UInt elmSize;
  ElmCtor ctor;
  ElmDtor dtor;

  explicit LinkedList(UInt elmSize, ElmCtor ctor = nullptr, ElmDtor dtor = nullptr)
      : elmSize(elmSize), ctor(ctor), dtor(dtor) {}
  LinkedList(const LinkedList &) = delete;
  LinkedList &operator=(const LinkedList &) = delete;
  ~LinkedList() { del(); }

  Ptr add() { return addNode()->data(); } // at the end; constructed, not zeroed
  LinkedListNode *addNode();
  LinkedListNode *insertBefore(LinkedListNode *node); // null: nothing, null returned
  void remove(LinkedListNode *node);                  // null: nothing
  void removeElm(CPtr elm) { if (elm) remove(LinkedListNode::ofData(elm)); }
  Ptr elmAt(Int i) const; // from the nearer end; null unless 0 <= i < count
  void del();

 private:
  LinkedListNode *newNode();
};

template <typename T> struct LinkedListOf : LinkedList {
  static_assert(alignof(T) <= sizeof(LinkedListNode), "elements follow the links");

  LinkedListOf() : LinkedList(UInt(sizeof(T)), ElmCtorOf<T>(), ElmDtorOf<T>()) {}

  static T &elm(LinkedListNode *node) { return *static_cast<T *>(node->data()); }
  T &add() { return *static_cast<T *>(LinkedList::add()); }
  T *elmAt(Int i) const { return static_cast<T *>(LinkedList::elmAt(i)); }
  void removeElm(const T *elm) { LinkedList::removeElm(elm); }
};

} // namespace KV
