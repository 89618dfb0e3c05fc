#pragma once
// The bodies a bubble draws for particular content: a photo or video
// attachment (MediaBlock), a link preview (LinkCard), a shared profile card
// (CardBlock), a voice note (VoiceBubble), a round video (VideoCircle), and
// the gift and currency cards.
//
// The voice note and the round video play through the media part's players
// (the app's media::Players from the environment: its VoiceHub and
// CircleHub; media::CirclePlayer). Gift
// pictures belong to the gift part of the app, which puts them into the
// registry (shell::Screens::giftPictures).
#include <QColor>
#include <QSizeF>
#include <QString>
#include <functional>

#include "core/ModelsMsg.h"
#include "ui/State.h"
#include "ui/View.h"

namespace chats {

// A server id as one part of a service path: percent-encoded, so "/", "?"
// and "#" stay inside it. Empty when the id cannot name a file at all (the
// empty id, ".", "..", or only dots), since dots survive any encoding.
QString idPart(const QString& id);

struct MediaBlock {
  core::Msg m;
  std::function<void(const QString&)> onImage;
  ui::View body() const;
  friend bool operator==(const MediaBlock& a, const MediaBlock& b) { return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id; }

  // The block's size in points from the attachment's pixel size.
  static QSizeF size(qint64 w, qint64 h);
  // The tallest block, in points (see Bodies.cpp for why this much).
  static constexpr double kMaxHeight = 1400;
  // "/api/mod/att/<id>", the id as idPart gives it; thumb adds "/th". Empty
  // when the id names no file: then nothing loads and a tap opens nothing.
  static QString path(const core::Att& a, bool thumb);
  // What a tap hands to onImage: the full path, after "video:" for videos.
  static QString viewerPath(const core::Att& a);
};

struct LinkCard {
  core::LinkPrev l;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const LinkCard&, const LinkCard&) = default;
};

struct CardBlock {
  core::Msg m;
  ui::View body() const;
  friend bool operator==(const CardBlock& a, const CardBlock& b) { return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id; }
};

// ---- Voice notes and round videos -------------------------------------------

// The fields of a message's "voice" or "video" record.
struct NoteRec {
  QString id;
  qint64 dur = 0;
  QString pk;           // voice: one base-36 digit per bar
  bool poster = false;  // video: the server holds a still
  static NoteRec voice(const core::Msg& m);
  static NoteRec video(const core::Msg& m);
};

// A voice note inside its bubble: play control, waveform, duration.
struct VoiceBubble {
  core::Msg m;
  bool mine = false;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const VoiceBubble& a, const VoiceBubble& b) {
    return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id && a.mine == b.mine;
  }
};

// A round video note without a bubble, side × side points.
struct VideoCircle {
  core::Msg m;
  std::function<void(const QString&)> open;  // the row's viewer; the circle itself opens nothing
  double side = 200;

  struct State {
    bool on = false;   // on screen: the player exists only then
    double prog = 0;   // playback fraction the player reported
  };
  ui::View body(ui::Ctx<State>& c) const;
  // The open callback is left out: the circle never calls it.
  friend bool operator==(const VideoCircle& a, const VideoCircle& b) {
    return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id && a.side == b.side;
  }
};

// ---- Gift and currency cards ------------------------------------------------

// The card of a gift event message inside its bubble.
struct GiftMessageCard {
  core::Msg m;
  bool mine = false;
  // Gift pictures and catalogue colours come from the registry
  // (shell::Screens::giftPictures); an empty entry leaves the picture's
  // square empty and the tint the palette's blue.
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const GiftMessageCard& a, const GiftMessageCard& b) {
    return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id && a.mine == b.mine;
  }

  // The title of an event ("ev") for a gift name and number text (" №12" or empty).
  QString title(const QString& ev, const QString& name, const QString& no) const;
  // The line under the title; empty for none.
  static QString subline(const QString& ev, const core::Rec& gift);
};

// The card of a currency transfer message inside its bubble.
struct TsyuMessageCard {
  core::Msg m;
  bool mine = false;
  ui::View body() const;
  friend bool operator==(const TsyuMessageCard& a, const TsyuMessageCard& b) {
    return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id && a.mine == b.mine;
  }

  // The note as shown: spaces and tabs trimmed at both ends; empty when
  // nothing is left or it is only the default "перевод".
  static QString shownNote(const QString& note);
};

}  // namespace chats
