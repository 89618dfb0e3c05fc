#pragma once
// The volume the full-screen player's bar shows and sets: the desktop's
// output volume where a sound server answers, otherwise the player's own.
#include <functional>

#include "async/Store.h"
#include "platform/SystemVolume.h"

namespace music {

class MVolume : public async::Store {
 public:
  // `sys` may be null (no sound server); `own` sets the player's own gain.
  // Neither is owned; both outlive this model.
  MVolume(platform::SystemVolume* sys, std::function<void(float)> own);
  ~MVolume() override;

  async::Published<float> v{this, 1};
  float prev() const { return prev_; }
  // Whether set() reaches the desktop's volume (else the player's own).
  bool system() const;

  void set(float x);
  // The mute button: silence, or back to the last audible level.
  void muteTap();
  // The desktop's volume became reachable (the pipeline loaded): the bar
  // shows and sets it from now on.
  void setSystem(platform::SystemVolume* sys);
  // The bar came on screen: show the output's volume as it is now.
  void refresh();
  // The slider: the value at touch x of a slider w wide.
  static float sliderValue(double x, double w);

 private:
  platform::SystemVolume* sys_ = nullptr;
  std::function<void(float)> own_;
  float prev_ = 0.6f;
  float ownLevel_ = 1;
};

}  // namespace music
