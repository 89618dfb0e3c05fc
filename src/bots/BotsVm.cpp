/*
 * Keeps the store in step with the server and converts what the user typed or picked into what
 * requests carry. The four changing calls (act, create, avatar, remove) share one shape: begin()
 * raises busy, the request goes out with a reload callback that settles a doubtful outcome by
 * reading the list again, end() lowers busy even when the call throws, and a document in the
 * answer goes through apply(). Plain loading uses apply() too but leaves busy alone. The functions
 * after the store's methods keep no state.
 */
#include "bots/BotsVm.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <memory>

#include "media/PhotoRead.h"
#include "core/AppVm.h"
#include "core/Intent.h"
#include "core/Net.h"
#include "core/Pct.h"
#include "core/Settle.h"
#include "core/Trim.h"

namespace bots {

namespace {

constexpr int kPhotoSide = 512;
constexpr int kPhotoQuality = 86;
constexpr int kMaskLen = 28;

// A line of the command list that the server sent.
QString cmdLine(const core::Rec& c) {
  // parseCmds reads this form back: "start - Начать" gives the command "start" and the description
  // "Начать".
  return core::toStr(c.value(u"c")) + QStringLiteral(" - ") + core::toStr(c.value(u"d"));
}

// Covers line feed, vertical tab, form feed and carriage return, then the next-line, line
// separator and paragraph separator characters. A CR LF pair counts as two breaks, and the empty
// line between them is dropped by parseCmds.
bool isBreak(QChar ch) {
  const char16_t u = ch.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The two codes are the en dash and the em dash, which keyboards often put in place of a typed
// hyphen.
bool isCmdStop(QChar ch) {
  const char16_t u = ch.unicode();
  return u == u' ' || u == u'-' || u == 0x2013 || u == 0x2014 || u == u':';
}

// Cuts spaces, hyphens, dashes and colons off both ends of a description.
QString trimSeparators(const QString& s) {
  // Separators inside the text stay: " - on - off" becomes "on - off". A text of nothing but
  // separators ends with a equal to b and gives an empty string.
  qsizetype a = 0, b = s.size();
  while (a < b && isCmdStop(s.at(a))) ++a;
  while (b > a && isCmdStop(s.at(b - 1))) --b;
  return s.mid(a, b - a);
}

}  // namespace

BotItem BotItem::parse(const core::Rec& r) {
  BotItem b;
  b.id = r.str(u"id");
  b.pub = r.str(u"pub");
  b.username = r.str(u"username");
  b.name = r.str(u"name");
  b.about = r.str(u"about");
  b.avatar = r.str(u"avatar");
  b.token = r.str(u"token");
  b.webhook = r.str(u"webhook");
  QStringList lines;
  for (const core::Rec& c : r.arr(u"cmds")) lines << cmdLine(c);
  b.cmds = lines.join(u'\n');
  b.pending = r.int_(u"pending");
  b.msgs = r.int_(u"msgs");
  return b;
}

bool BotItem::readable(const core::Rec& r) {
  // The id may arrive as a string or a number but must give some text; the name and username must
  // be strings, though empty ones pass. apply() leaves out a record that fails this and keeps the
  // others.
  const QJsonValue::Type id = r.type(u"id");
  return (id == QJsonValue::String || id == QJsonValue::Double) && !r.str(u"id").isEmpty() &&
         r.type(u"name") == QJsonValue::String && r.type(u"username") == QJsonValue::String;
}

const BotItem* BotsVm::find(const QString& id) const {
  // The result points into the stored list, so it must not be held across an await or anything
  // else that may replace the items.
  for (const BotItem& b : items.get())
    if (b.id == id) return &b;
  return nullptr;
}

bool BotsVm::apply(const core::Rec& doc) {
  // Checked before anything is set: an answer without a list, such as a bare error, leaves the
  // whole store as it was.
  if (!doc.isList(u"items")) return false;
  QList<BotItem> list;
  for (const core::Rec& r : doc.arr(u"items"))
    if (BotItem::readable(r)) list.push_back(BotItem::parse(r));
  items.set(std::move(list));
  if (doc.isInt(u"left")) left.set(doc.int_(u"left"));
  if (doc.isInt(u"max")) max.set(doc.int_(u"max"));
  if (doc.type(u"base") == QJsonValue::String && !doc.str(u"base").isEmpty()) base.set(doc.str(u"base"));
  if (doc.type(u"docs") == QJsonValue::String && !doc.str(u"docs").isEmpty()) docs.set(doc.str(u"docs"));
  loaded.set(true);
  return true;
}

void BotsVm::begin() {
  ++running_;
  busy.set(true);
}

void BotsVm::end() {
  // With two overlapping requests the count runs 1, 2, 1, 0, and busy falls only at the end. The
  // check keeps the count from going below zero.
  if (running_ > 0) --running_;
  busy.set(running_ > 0);
}

async::Task<bool> BotsVm::load(core::AppVm& vm, std::function<void(const QString&)> fail) {
  auto call = vm.call(QStringLiteral("/api/mod/bots"), std::nullopt, fail);
  std::optional<core::Rec> r = co_await call;
  if (!r) co_return false;
  // A list given as nothing is no "no bots yet".
  if (!apply(*r)) {
    if (fail) fail(core::unreadableText());
    co_return false;
  }
  co_return true;
}

async::Task<bool> BotsVm::act(core::AppVm& vm, QString path, QJsonObject body, std::function<bool()> through) {
  begin();
  // The reload is silent. `through` is asked only after a fresh list has been taken over, since an
  // old one would prove nothing; without a `through` the action counts as not confirmed.
  auto reload = [this, &vm, through]() -> async::Task<bool> {
    auto t = load(vm, [](const QString&) {});
    co_return co_await t && through && through();
  };
  core::Once o;
  try {
    auto call = vm.callOnce(std::move(path), std::move(body), nullptr, reload);
    o = co_await call;
  } catch (...) {
    // Without this a throwing call would leave the count raised and busy true for good.
    end();
    throw;
  }
  // Taken over before end(), so the list is already the new one when busy drops.
  if (o.rec) apply(*o.rec);
  end();
  co_return o.ok();
}

async::Task<Created> BotsVm::create(core::AppVm& vm, QJsonObject body) {
  begin();
  // Both strings are written by callbacks during the call and read after it, hence the shared
  // ownership.
  auto error = std::make_shared<QString>();
  auto found = std::make_shared<QString>();
  const QString username = body.value(u"username").toString();
  // After a lost answer: the list as it is now, and the bot of this
  // username in it, which can only be the one just asked for.
  auto reload = [this, &vm, username, found]() -> async::Task<bool> {
    auto get = vm.call(QStringLiteral("/api/mod/bots"), std::nullopt, [](const QString&) {});
    std::optional<core::Rec> r = co_await get;
    if (!r || !apply(*r)) co_return false;
    // Letter case is ignored, so "Weather_Bot" as typed matches "weather_bot" as listed. An empty
    // username matches no bot.
    for (const BotItem& b : items.get())
      if (!username.isEmpty() && b.username.compare(username, Qt::CaseInsensitive) == 0) {
        *found = b.id;
        co_return true;
      }
    co_return false;
  };
  core::Once o;
  try {
    auto call = vm.callOnce(QStringLiteral("/api/mod/bot/new"), body, [error](const QString& t) { *error = t; }, reload);
    o = co_await call;
  } catch (...) {
    end();
    throw;
  }
  end();
  // The outcomes are tried in order: a record, which is either a refusal or the new bot; a lost
  // answer settled by the reload, which left the id in `found`; and last the text from the failure
  // callback, which stays empty if that never ran.
  Created out;
  if (o.rec) {
    // A refusal whose text is empty is a refusal all the same.
    if (o.rec->has(u"error")) {
      out.error = QStringLiteral("Не получилось");
      co_return out;
    }
    apply(*o.rec);
    if (auto bot = o.rec->obj(u"bot")) out.id = bot->str(u"id");
    co_return out;
  }
  if (o.through) {
    out.id = *found;
    co_return out;
  }
  out.error = *error;
  co_return out;
}

QString BotsVm::avatarPath(const QString& id) { return QStringLiteral("/api/mod/bot/avatar?id=") + core::pct(id); }

async::Task<void> BotsVm::avatar(core::AppVm& vm, QString id, QByteArray jpg) {
  begin();
  const BotItem* was = find(id);
  // The address is copied now because the reload replaces the list that `was` points into.
  const QString before = was ? was->avatar : QString();
  auto reload = [this, &vm, id, before]() -> async::Task<bool> {
    auto t = load(vm, [](const QString&) {});
    if (!co_await t) co_return false;
    const BotItem* now = find(id);
    // An unchanged address does not confirm the upload, and neither does an empty one, which means
    // the bot has no photo at all.
    co_return now && !now->avatar.isEmpty() && now->avatar != before;
  };
  core::Once o;
  try {
    // The bot's photo is one thing: the same picture again stays one upload.
    auto up = vm.uploadOnce(avatarPath(id), std::move(jpg), QStringLiteral("image/jpeg"),
                            QStringLiteral("Не получилось загрузить фото"), [&vm](const QString& t) { vm.say(t); }, reload,
                            nullptr, avatarPath(id));
    o = co_await up;
  } catch (...) {
    end();
    throw;
  }
  end();
  if (o.rec) apply(*o.rec);
}

async::Task<bool> BotsVm::remove(core::AppVm& vm, QString id) {
  begin();
  auto reload = [this, &vm, id]() -> async::Task<bool> {
    auto t = load(vm, [](const QString&) {});
    // Absence from the list counts only after a successful load; when the load fails, find() is
    // not asked.
    co_return co_await t && !find(id);
  };
  core::Once o;
  try {
    // A repeated delete answered "not found" means an earlier try went
    // through: the list read back says whether it is gone (core/Settle.h).
    auto call = core::changeOnce(vm, QStringLiteral("/api/mod/bot/del"), QJsonObject{{"id", id}}, reload);
    o = co_await call;
  } catch (...) {
    end();
    throw;
  }
  end();
  if (o.rec) apply(*o.rec);
  co_return o.ok();
}

std::optional<QByteArray> botSquareJpeg(const QByteArray& data) {
  // Upright, and a large photo decoded straight at twice the size it is cut to.
  const QImage img = media::decodePhoto(data, {.shortSide = 2 * kPhotoSide});
  if (img.isNull()) return std::nullopt;
  const int w = img.width(), h = img.height();
  const int side = std::min(w, h);
  const int target = std::min(side, kPhotoSide);
  // A decoded picture of 1500 by 1000 has side 1000, target 512 and scale 0.512. It is drawn 768
  // by 512 starting at x = -128, so the canvas keeps the middle and 128 falls away on the left and
  // right. With a short side under 512 the scale is 1.
  const double scale = double(target) / side;
  QImage out(target, target, QImage::Format_RGB32);
  // JPEG has no transparency, so the see-through parts of a picture come out black.
  out.fill(Qt::black);
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(-(w - side) / 2.0 * scale, -(h - side) / 2.0 * scale, w * scale, h * scale), img);
  }
  QByteArray bytes;
  QBuffer buf(&bytes);
  if (!buf.open(QIODevice::WriteOnly)) return std::nullopt;
  QImageWriter writer(&buf, "jpeg");
  writer.setQuality(kPhotoQuality);
  if (!writer.write(out) || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

QJsonArray parseCmds(const QString& text) {
  QJsonArray out;
  QString line;
  auto flush = [&out](const QString& raw) {
    QString s = core::trimBlanks(raw);
    if (s.isEmpty()) return;
    // Only one slash is taken off, and after the trimming, so blanks before it do no harm.
    if (s.startsWith(u'/')) s.remove(0, 1);
    qsizetype at = -1;
    for (qsizetype i = 0; i < s.size(); ++i)
      if (isCmdStop(s.at(i))) {
        at = i;
        break;
      }
    // "/help: Помощь" is cut at the colon into "help" and "Помощь"; "help" alone becomes a command
    // with an empty description. A line that begins with a separator has no command and is
    // dropped.
    const QString c = at < 0 ? s : s.left(at);
    const QString d = at < 0 ? QString() : trimSeparators(s.mid(at));
    if (c.isEmpty()) return;
    out.append(QJsonObject{{"c", c}, {"d", d}});
  };
  for (QChar ch : text) {
    if (isBreak(ch)) {
      flush(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  // The last line usually has no break after it, so it is flushed here; an empty one adds nothing.
  flush(line);
  return out;
}

std::optional<QUrl> docsUrl(const QString& docs, const QString& web) {
  const QString text = docs.isEmpty() ? web + QStringLiteral("/botapi/docs") : docs;
  const QUrl u(text, QUrl::StrictMode);
  // A relative address such as "docs/page" parses as valid but has no host, so validity alone is
  // not enough.
  if (!u.isValid() || u.host().isEmpty()) return std::nullopt;
  const QString scheme = u.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  return u;
}

QString maskedToken() { return QString(kMaskLen, QChar(0x2022)); }

}  // namespace bots
