// A screen whose view is still to come: its header panel (shortened above
// the scroll bar when it scrolls) over an empty view area.
#pragma once

#include "screens/hook_list.h"
#include "screens/view.h"

namespace qumbra {

struct ScreenContext;

class EmptyView : public View {
 public:
  void Init(const ScreenContext& context, bool usesScrollBar);
  void Activate(ScreenSet& screens) override;
  void Deactivate(ScreenSet& screens) override;
  void Draw();

 private:
  const ScreenContext* context_ = nullptr;
  bool usesScrollBar_ = false;
};

}  // namespace qumbra
