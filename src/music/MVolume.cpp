#include "music/MVolume.h"

#include <algorithm>

namespace music {

MVolume::MVolume(platform::SystemVolume* sys, std::function<void(float)> own) : own_(std::move(own)) {
  setSystem(sys);
}

void MVolume::setSystem(platform::SystemVolume* sys) {
  if (sys_) sys_->onChanged = nullptr;
  sys_ = sys;
  if (sys_) {
    sys_->onChanged = [this](float nv) {
      v = nv;
      if (nv > 0) prev_ = nv;
    };
  }
  v = system() ? sys_->volume() : ownLevel_;
}

MVolume::~MVolume() {
  if (sys_) sys_->onChanged = nullptr;
}

bool MVolume::system() const { return sys_ && sys_->available(); }

void MVolume::set(float x) {
  const float c = std::clamp(x, 0.0f, 1.0f);
  v = c;
  if (c > 0) prev_ = c;
  // The level the user picks is applied, not only shown: on the desktop's
  // output when we can reach it, else on the player's own samples.
  if (system()) {
    sys_->set(c);
  } else {
    ownLevel_ = c;
    if (own_) own_(c);
  }
}

void MVolume::muteTap() {
  if (v() > 0.01f)
    set(0);
  else
    set(prev_);
}

void MVolume::refresh() { v = system() ? sys_->volume() : ownLevel_; }

float MVolume::sliderValue(double x, double w) {
  const double value = w >= 1 ? x / w : x;
  return float(std::clamp(value, 0.0, 1.0));
}

}  // namespace music
