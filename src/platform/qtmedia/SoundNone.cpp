// Without the headers of libpulse or FFmpeg: no sound server is reached and
// no sound decoded. Notes are refused, and videos play their pictures only.
#include "Server.h"
#include "Sound.h"

#include <QThread>

#include "../musicpipe/PulseOut.h"

// Never made here; its destructor is named by the Sound's.
musicpipe::PulseOut::~PulseOut() = default;

namespace qtmedia {

bool soundServerAnswers() { return false; }

Sound::Sound(QByteArray bytes, const char*, Events ev) : bytes_(std::move(bytes)), ev_(std::move(ev)) {}
Sound::~Sound() = default;
bool Sound::serverUp() const { return false; }
bool Sound::play() { return false; }
void Sound::pause() {}
void Sound::release() {}
void Sound::seek(double) {}
void Sound::nudge(double) {}
double Sound::position() const { return 0; }

}  // namespace qtmedia
