/*
 * Keeps hooks in a doubly linked list between two sentinels, so linking and unlinking need no
 * special case for an empty list or its ends.
 */
#include "screens/hook_list.h"

namespace qumbra {

Hook::~Hook() { HookList::Remove(*this); }

HookList::HookList() {
  head_.next = &tail_;
  tail_.prev = &head_;
}

HookList::~HookList() {
  while (head_.next != &tail_) Remove(*head_.next);
  // The sentinels' own destructors call Remove next; with tail_.prev null it returns at once
  // instead of writing through the links.
  head_.next = tail_.prev = nullptr;  // the sentinels are in no list themselves
}

void HookList::Append(Hook& hook) {
  Remove(hook);
  hook.prev = tail_.prev;
  hook.next = &tail_;
  tail_.prev->next = &hook;
  tail_.prev = &hook;
}

void HookList::Remove(Hook& hook) {
  if (!hook.Linked()) return;
  hook.prev->next = hook.next;
  hook.next->prev = hook.prev;
  hook.prev = hook.next = nullptr;
}

void HookList::Walk() const {
  for (const Hook* hook = head_.next; hook != &tail_ && hook != nullptr; hook = hook->next) hook->Call();
}

bool HookList::Contains(const Hook& hook) const {
  for (const Hook* h = head_.next; h != &tail_; h = h->next)
    if (h == &hook) return true;
  return false;
}

}  // namespace qumbra
