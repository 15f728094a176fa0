// What the option screen's two buttons do with the edited settings, given
// by the player: APPLY makes them the running settings, SAVE writes them to
// "setting.dat". The screens know nothing of ports or files.
#pragma once

namespace qumbra {

struct Settings;

class OptionActions {
 public:
  virtual ~OptionActions() = default;
  virtual void Apply(const Settings& edited) = 0;
  // False when the file could not be written (the player says why).
  virtual bool Save(const Settings& edited) = 0;
};

}  // namespace qumbra
