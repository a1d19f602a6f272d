#include "misc/LinkedList.h"

namespace KV {

LinkedListNode *LinkedList::newNode() {
  LinkedListNode *node = static_cast<LinkedListNode *>(AllocBytes(ElmsBytes(1, elmSize + UInt(sizeof(LinkedListNode)))));
  count++;
  return node;
}

LinkedListNode *LinkedList::addNode() {
  LinkedListNode *node = newNode();
  node->prev = last;
  node->next = nullptr;
  if (last) last->next = node;
  else first = node;
  last = node;
  if (ctor) ctor(node->data());
  return node;
}

LinkedListNode *LinkedList::insertBefore(LinkedListNode *at) {
  if (!at) return nullptr;
  LinkedListNode *node = newNode();
  node->prev = at->prev;
  node->next = at;
  if (at->prev) at->prev->next = node;
  else first = node;
  at->prev = node;
  if (ctor) ctor(node->data());
  return node;
}

void LinkedList::remove(LinkedListNode *node) {
  if (!node) return;
  if (dtor) dtor(node->data());
  if (node->prev) node->prev->next = node->next;
  else first = node->next;
  if (node->next) node->next->prev = node->prev;
  else last = node->prev;
  FreeBytes(node);
  count--;
}

Ptr LinkedList::elmAt(Int i) const {
  if (UInt(i) >= UInt(count)) return nullptr;
  LinkedListNode *node;
  if (i < count / 2) {
    node = first;
    for (; i > 0; i--) node = node->next;
  } else {
    node = last;
    for (Int k = count - 1; k > i; k--) node = node->prev;
  }
  return node->data();
}

void LinkedList::del() {
  for (LinkedListNode *node = first; node;) {
    LinkedListNode *next = node->next;
    if (dtor) dtor(node->data());
    FreeBytes(node);
    node = next;
  }
  first = last = nullptr;
  count = 0;
}

} // namespace KV
