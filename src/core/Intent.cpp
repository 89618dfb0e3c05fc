#include "core/Intent.h"

#include <QJsonDocument>
#include <QUuid>

namespace core {

QString lostAnswerText() { return QStringLiteral("Ответ не дошёл — возможно, всё прошло"); }

struct Intents::Book {
  struct Entry {
    QString rid;
    QString slot;
    bool flying = false;
    bool stale = false;  // another choice of its slot began while it was on its way
    quint64 used = 0;  // when it was last begun, for forgetting the oldest
  };
  std::map<QString, Entry> entries;
  quint64 seq = 0;

  // Keeps at most kKept intents, never forgetting one on its way.
  void trim() {
    while (int(entries.size()) > kKept) {
      auto oldest = entries.end();
      for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!it->second.flying && (oldest == entries.end() || it->second.used < oldest->second.used)) oldest = it;
      if (oldest == entries.end()) return;
      entries.erase(oldest);
    }
  }
};

Intents::Intents() : book_(std::make_shared<Book>()) {}
Intents::~Intents() = default;

QString Intents::keyOf(const QString& path, const QJsonObject& inputs, const QString& choice) {
  QJsonObject body = inputs;
  body.remove(QStringLiteral("rid"));
  // An object's keys come out sorted, so equal bodies give equal texts. The
  // compact text has no line break of its own: the choice after one cannot
  // be mistaken for a part of the body.
  QString key = path + u'\n' + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
  if (!choice.isEmpty()) key += u'\n' + choice;
  return key;
}

Intents::Ticket Intents::begin(const QString& path, const QJsonObject& inputs, const QString& slot,
                               const QString& choice) {
  return beginKey(keyOf(path, inputs, choice), slot);
}

Intents::Ticket Intents::beginKey(const QString& key, const QString& slot) {
  Ticket t;
  if (!slot.isEmpty()) {
    auto& all = book_->entries;
    for (auto it = all.begin(); it != all.end();) {
      if (it->second.slot != slot || it->first == key) {
        ++it;
      } else if (it->second.flying) {
        it->second.stale = true;  // forgotten when its flight ends
        ++it;
      } else {
        it = all.erase(it);
      }
    }
  }
  auto& e = book_->entries[key];
  if (e.flying) return t;
  if (e.rid.isEmpty()) e.rid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  e.slot = slot;
  e.stale = false;
  e.flying = true;
  e.used = ++book_->seq;
  t.book_ = book_;
  t.key_ = key;
  t.rid_ = e.rid;
  book_->trim();
  return t;
}

QString Intents::kept(const QString& path, const QJsonObject& inputs, const QString& choice) const {
  auto it = book_->entries.find(keyOf(path, inputs, choice));
  return it == book_->entries.end() ? QString() : it->second.rid;
}

bool Intents::flying(const QString& path, const QJsonObject& inputs, const QString& choice) const {
  auto it = book_->entries.find(keyOf(path, inputs, choice));
  return it != book_->entries.end() && it->second.flying;
}

void Intents::clear() {
  // Tickets out hold the old book: they end in it, not in the new one.
  book_ = std::make_shared<Book>();
}

Intents::Ticket::Ticket(Ticket&& o) noexcept
    : book_(std::move(o.book_)), key_(std::move(o.key_)), rid_(std::move(o.rid_)) {
  o.rid_.clear();
}

Intents::Ticket& Intents::Ticket::operator=(Ticket&& o) noexcept {
  if (this != &o) {
    release(false);
    book_ = std::move(o.book_);
    key_ = std::move(o.key_);
    rid_ = std::move(o.rid_);
    o.rid_.clear();
  }
  return *this;
}

Intents::Ticket::~Ticket() { release(false); }

void Intents::Ticket::succeeded() { release(true); }

void Intents::Ticket::release(bool done) {
  if (rid_.isEmpty()) return;
  if (auto book = book_.lock()) {
    auto it = book->entries.find(key_);
    // Only the entry this ticket was for: after a sign-out and a new begin
    // the same key may name another id.
    if (it != book->entries.end() && it->second.rid == rid_) {
      if (done || it->second.stale)
        book->entries.erase(it);
      else
        it->second.flying = false;
    }
  }
  rid_.clear();
  book_.reset();
}

}  // namespace core
