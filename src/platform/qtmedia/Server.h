#pragma once
// Whether a sound server answers now, asked by a short connection of our
// own (no sounds play without one: see Sound.h).
namespace qtmedia {

// Main thread; waits half a second at most for a server that does not answer.
bool soundServerAnswers();

}  // namespace qtmedia
