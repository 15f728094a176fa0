// The lists through which the screen set polls and draws its controls: each
// control puts one hook into the update list and one into the draw list,
// and a walk calls them in the order they were appended.
#pragma once

namespace qumbra {

using HookFunction = void (*)(void* object);

struct Hook {
  Hook() = default;
  Hook(HookFunction f, void* o) : function(f), object(o) {}
  // A hook leaves its list when it goes.
  ~Hook();
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  void Call() const {
    if (function != nullptr) function(object);
  }
  bool Linked() const { return prev != nullptr; }

  HookFunction function = nullptr;
  void* object = nullptr;
  Hook* prev = nullptr;  // both null while in no list
  Hook* next = nullptr;
};

// A member function as a hook function: CallMember<Knob, &Knob::Update>.
template <class T, void (T::*Method)()>
void CallMember(void* object) {
  (static_cast<T*>(object)->*Method)();
}

class HookList {
 public:
  HookList();
  HookList(const HookList&) = delete;
  HookList& operator=(const HookList&) = delete;
  ~HookList();

  // At the end; a hook already in a list is moved.
  void Append(Hook& hook);
  // Nothing when the hook is in no list.
  static void Remove(Hook& hook);
  // Every hook in order. A hook may remove or append others (not itself)
  // while it runs, as a menu button switching screens does with the scroll
  // bar's hooks: the next one is looked up after each call.
  void Walk() const;
  bool Contains(const Hook& hook) const;

 private:
  Hook head_;
  Hook tail_;
};

}  // namespace qumbra
