#pragma once
// A picked audio file read for the upload sheet: the reader module
// (audiofile/AudioRead.h) loaded on first use, the refusal texts, and how the
// title and artist fields are filled from the tags or the file's name.
#include <QString>

#include "music/audiofile/AudioRead.h"

namespace music {

using AudioLimits = audiofile::Limits;
using AudioFile = audiofile::File;

// Reads the file through the reader module; Unreadable when the module is
// not there. Blocks: call it off the main thread (async::offMain).
AudioFile readAudioFile(const QString& path, const AudioLimits& limits = {});

// The toast for a refused file; empty for Ok.
QString audioRefusal(AudioFile::Status s);

// Fills the sheet's empty title and artist from a newly read file: the title
// from the title tag, else from the name («Артист - Название», "_" read as a
// space); the artist from the name (only while the title came from it),
// else from the artist tag. Fields holding text are never touched; each is
// cut to 80 characters as the user sees them.
void fillFromFile(QString& title, QString& artist, const QString& fname, const QString& tagTitle,
                  const QString& tagArtist);

}  // namespace music
