#pragma once
// Looking inside a picked video before anything is prepared or sent: whether
// FFmpeg finds a video stream in it and decodes a picture from it, how long it
// runs and its size as displayed.
//
// The file is outside input: any bytes give an answer (not a video), never a
// crash, and only the container formats a camera or an editor writes are
// opened, from the local file only (no playlist can make it read another
// file or the network). Keeps no state and is safe on any thread; the app
// calls it off the main thread.
//
// Built twice from one source: as the module libkelvo_videoprobe.so that the
// app loads on the first picked video (media/Pick.cpp), so FFmpeg stays off
// the start-up path, and as a static library for tests.
#include <QString>

namespace media::videofile {

struct Probe {
  bool video = false;  // a video stream with a decoder, and a picture decoded from it
  int w = 0, h = 0;    // as displayed, after the rotation the file asks for
  double secs = 0;     // 0 when the file gives no length
};

Probe probe(const QString& path);

}  // namespace media::videofile
