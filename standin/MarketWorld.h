#pragma once
// Anonymous numbers, collectible usernames and the markets of the stand-in:
// who owns what, what is on sale for how much, and the seeded draw.
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "Service.h"
#include "State.h"

namespace standin {

struct MarketWorld {
  struct Num {
    QString num, fmt, tier, kind;
    double pct = 0;
    qint64 price = 0, ts = 0;
    QString owner;
    bool active = false;
    qint64 sale = 0, listedAt = 0;
  };
  struct Name {
    QString name, tier;
    qint64 price = 0, ts = 0;
    QString owner;
    qint64 sale = 0, listedAt = 0;
  };
  struct Gift {
    qint64 id = 0;
    QString gid, name, tier, owner;
    qint64 n = 0, price = 0, listedAt = 0;
    QJsonObject u;
  };
  std::vector<Num> nums;
  std::vector<Name> names;
  std::vector<Gift> gifts;
  // The draw: a fixed seed, so tests know what comes next.
  quint64 seed = 0x6666'2026'1215ULL;
  qint64 drawPrice = 250, claimPrice = 500;
  double fee = 0.05;
  qint64 xferMin = 25;
  double xferK = 0.1;
  qint64 min = 5, max = 1000000;

  // The tier and number the next draw gives, without drawing.
  Num peek() const;
  Num drawNext();
  Num* num(const QString& n);
  Name* name(const QString& n);  // ignoring case
};

// The world of `s`, made on first use.
MarketWorld& marketWorld(State& s);
// The market's requests; nothing when the request is none of theirs.
std::optional<Reply> marketRoute(State& s, Req& r);

}  // namespace standin
