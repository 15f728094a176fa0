// One screen's content in the view area. Activate makes the view current
// (sets the screen set's view hooks, takes the scroll bar if it uses it);
// Deactivate undoes what Activate took.
#pragma once

namespace qumbra {

class ScreenSet;

class View {
 public:
  virtual ~View() = default;
  virtual void Activate(ScreenSet& screens) = 0;
  virtual void Deactivate(ScreenSet& screens) { (void)screens; }
};

}  // namespace qumbra
