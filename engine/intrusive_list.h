// Doubly linked lists threaded through the items themselves, with head and
// tail sentinels, so voices move between lists without allocating.
#pragma once

namespace qumbra {

template <class Tag>
struct ListLink {
  ListLink* prev = nullptr;  // set exactly while the link is on a list
  ListLink* next = nullptr;

  bool Linked() const { return prev != nullptr; }
};

template <class T, class Tag>
class IntrusiveList {
 public:
  using Link = ListLink<Tag>;

  IntrusiveList() { Clear(); }
  IntrusiveList(const IntrusiveList&) = delete;
  IntrusiveList& operator=(const IntrusiveList&) = delete;

  // Forgets every item without touching it (the items' links are reset by
  // whoever frees them).
  void Clear() {
    head_.prev = nullptr;
    head_.next = &tail_;
    tail_.prev = &head_;
    tail_.next = nullptr;
  }

  bool Empty() const { return head_.next == &tail_; }

  T* Front() const { return Empty() ? nullptr : Item(head_.next); }

  void PushBack(T* item) {
    Link* link = item;
    link->prev = tail_.prev;
    link->next = &tail_;
    tail_.prev->next = link;
    tail_.prev = link;
  }

  // Unlinks the item if it is on a list (it must be this one).
  static void Unlink(T* item) {
    Link* link = item;
    if (!link->Linked()) return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = nullptr;
    link->next = nullptr;
  }

  static bool Contains(const T* item) { return static_cast<const Link*>(item)->Linked(); }

  // Visits the items head to tail; the next link is fetched before f runs, so
  // f may unlink or free the current item. f returns false to stop.
  template <class F>
  void ForEach(F f) const {
    for (Link* link = head_.next; link != &tail_;) {
      Link* next = link->next;
      if (!f(Item(link))) return;
      link = next;
    }
  }

 private:
  static T* Item(Link* link) { return static_cast<T*>(link); }

  Link head_;
  Link tail_;
};

}  // namespace qumbra
