#pragma once
// The equaliser and the level meter as the pipeline's sample tap: each
// buffer is equalised in place, then measured. The format the pipeline
// announces reaches both; the equaliser's coefficients for it are rebuilt
// on the main thread.
#include <QObject>
#include <QPointer>

#include "music/MEqualizer.h"
#include "platform/MusicOut.h"

namespace music {

class MusicTap final : public platform::SampleTap {
 public:
  // Neither is owned; both outlive the pipeline's use of this tap.
  MusicTap(MEqualizer& eq, MBeat& beat);
  void prepare(double rate, int channels) override;
  void process(float* samples, int frames, int channels) override;

 private:
  MEqualizer& eq_;
  MBeat& beat_;
  QPointer<QObject> main_;
};

}  // namespace music
