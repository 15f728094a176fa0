/*
 * Checks the order in which a walk calls its hooks, and what appending, removing and destroying
 * hooks does to that order. Each Named binds a hook to its own Run, which adds one letter to a
 * shared Recorder, so a walk leaves its call order as a string. Run then performs an optional
 * action, through which a test can change the list in the middle of a walk.
 */
#include "screens/hook_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qumbra {
namespace {

struct Recorder {
  std::string calls;
};

struct Named {
  Named(Recorder& r, char n) : recorder(r), name(n) {}
  void Run() {
    recorder.calls += name;
    if (action) action();
  }
  Recorder& recorder;
  char name;
  std::function<void()> action;
  Hook hook{&CallMember<Named, &Named::Run>, this};
};

TEST(HookList, WalksInInsertionOrderAndAppendMoves) {
  Recorder r;
  Named a(r, 'a'), b(r, 'b'), c(r, 'c');
  HookList list;
  list.Append(a.hook);
  list.Append(b.hook);
  list.Append(c.hook);
  list.Walk();
  EXPECT_EQ(r.calls, "abc");
  list.Append(a.hook);  // moves to the end
  r.calls.clear();
  list.Walk();
  EXPECT_EQ(r.calls, "bca");
}

TEST(HookList, RemoveTakesOneOutAndIsHarmlessTwice) {
  Recorder r;
  Named a(r, 'a'), b(r, 'b'), c(r, 'c');
  HookList list;
  list.Append(a.hook);
  list.Append(b.hook);
  list.Append(c.hook);
  HookList::Remove(b.hook);
  HookList::Remove(b.hook);
  EXPECT_FALSE(list.Contains(b.hook));
  list.Walk();
  EXPECT_EQ(r.calls, "ac");
}

TEST(HookList, AHookMayRemoveTheNextOrAppendWhileTheListIsWalked) {
  Recorder r;
  Named a(r, 'a'), b(r, 'b'), c(r, 'c'), d(r, 'd');
  HookList list;
  list.Append(a.hook);
  list.Append(b.hook);
  list.Append(c.hook);
  // Runs inside the walk: b, next in line, must be skipped, while d, appended late, is still
  // reached.
  a.action = [&] {
    HookList::Remove(b.hook);
    list.Append(d.hook);
  };
  list.Walk();
  EXPECT_EQ(r.calls, "acd");
}

TEST(HookList, AHookThatGoesLeavesItsList) {
  Recorder r;
  Named a(r, 'a'), c(r, 'c');
  HookList list;
  list.Append(a.hook);
  {
    // Only the end of this scope unlinks b; otherwise the walk would call into a dead object.
    Named b(r, 'b');
    list.Append(b.hook);
    list.Append(c.hook);
  }
  list.Walk();
  EXPECT_EQ(r.calls, "ac");
}

}  // namespace
}  // namespace qumbra
