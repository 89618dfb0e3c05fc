#pragma once
// Whether the sound server answers now, asked by a short connection of our
// own. Qt Multimedia keeps the devices of a server that went away and, until
// it has found the server again itself (it looks every few seconds), crashes
// in the first sink it opens: a player asks here before it opens one.
namespace qtmedia {

// True when a server answered now and, if it was away before, has been back
// long enough for Qt Multimedia to have found it again. Main thread.
bool soundServerReady();

}  // namespace qtmedia
