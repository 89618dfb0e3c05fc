#pragma once
// The stories of the demo world: people's and channels' photo and video
// stories of the last day, who has seen and liked each, and the ones the
// demo account publishes or makes from a channel post.
#include <QSet>
#include <QString>
#include <vector>

namespace standin {

struct StItem {
  QString id;
  QString by;    // the author's key (for a channel's story, who published it)
  QString chid;  // the channel's id; empty for a person's story
  QString att;   // attachment id; empty: no media
  QString t;     // "photo" or "video"
  int dur = 0;   // a video's seconds
  QString cap;
  qint64 ts = 0;
  QSet<QString> seenBy, likedBy;
  QStringList seenOrder;  // who saw it, first first
  bool gone = false;
};

struct StWorld {
  std::vector<StItem> items;  // oldest first
  bool off = false;           // the strip is switched off for everyone
  qint64 next = 1;
  static constexpr qint64 kLife = 24 * 3600;  // a story shows for a day
};

}  // namespace standin
