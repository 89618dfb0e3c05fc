#pragma once
// Intents: one request id for each thing the user means to do once.
//
// A request that creates something or moves money or ownership (a transfer,
// a tip, an unlock, an ad campaign or its top-up, a payment screenshot, a
// withdrawal, a new channel, group, post or comment, joining a giveaway, the
// gift and market actions, a chat message, a report, a privacy choice and the
// music library's actions) carries a request id, "rid": in its JSON body,
// or in the query of a raw upload. The id is made when the user first sends
// the intent and kept across every retry of it. The service answers an id it
// has already served (for the same account and path) with the first result
// and acts only once, so a retry after a lost answer never pays or creates
// twice.
//
// An intent is known by where it goes and what it says: the path and the
// body without its "rid" (see keyOf). The same inputs sent again are a retry
// and carry the same id; changed inputs are another intent with an id of its
// own; a success ends the intent, so the next identical request is a new one.
// The id of an intent that has not succeeded stays until then (the last
// kKept intents are remembered; a sign-out forgets them all). While an intent
// is on its way it is not sent a second time: begin() hands out no ticket,
// so a hurried second or third tap sends nothing.
//
// Some requests are one choice among several for the same thing: a setting's
// value, a gift hidden or shown, a person blocked or not, the picture of a
// photo. They name that thing, their slot. Beginning a choice forgets the ids
// kept for the slot's other choices (unless on their way): an old id brought
// back later would make the service answer from its memory of the first
// request instead of acting, so going back to an earlier choice after another
// one went through is a new intent. The same choice again keeps its id.
//
// Some of those choices send the same body either way: the service flips
// what it holds (a story's like, a channel pinned to the profile, a
// reaction). The choice the user made from what the screen showed ("on",
// "off", a rating) is then part of the intent without being sent, so the
// opposite choice never carries the id kept for the first, which the
// service would answer from its memory instead of acting on.
//
// Screens normally go through AppVm::callOnce, which also handles a lost
// answer: it reloads what the screen shows, then tells the user
// lostAnswerText(). By hand:
//
//   core::Intents::Ticket t = vm.intents.begin(path, body);
//   if (!t) return;                    // the same request is on its way
//   body.insert("rid", t.rid());
//   ... send it ...
//   if (succeeded) t.succeeded();      // the next identical request is new
//   // the ticket ends the flight when it goes; the id stays for a retry
//
// An ApiError whose `lost` is set means the request may have been served
// although no answer could be read: reload before offering another try.
#include <QJsonObject>
#include <QString>
#include <map>
#include <memory>

namespace core {

// What the user is told after an answer was lost, once the screen has
// reloaded what it shows: the request may well have gone through.
QString lostAnswerText();

class Intents {
  struct Book;

 public:
  Intents();
  ~Intents();
  Intents(const Intents&) = delete;
  Intents& operator=(const Intents&) = delete;

  // One send of an intent. Empty (false) when the intent was already on its
  // way: nothing should be sent then.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& o) noexcept;
    Ticket& operator=(Ticket&& o) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

    explicit operator bool() const { return !rid_.isEmpty(); }
    const QString& rid() const { return rid_; }
    // The intent went through: it is forgotten, and the flight ends.
    void succeeded();

   private:
    friend class Intents;
    void release(bool done);
    std::weak_ptr<Book> book_;
    QString key_, rid_;
  };

  // Starts sending the intent of this path and body ("rid" in the body is
  // ignored): the kept id for these inputs, or a new one. With a `slot`,
  // the ids kept for other inputs in that slot are forgotten. `choice`
  // tells apart intents whose bodies are the same (see above).
  Ticket begin(const QString& path, const QJsonObject& inputs, const QString& slot = {}, const QString& choice = {});
  // The same for a key made by the caller (an upload: its path, query and
  // a digest of its bytes).
  Ticket beginKey(const QString& key, const QString& slot = {});

  // The id a retry of this intent would carry; empty when none is kept.
  QString kept(const QString& path, const QJsonObject& inputs, const QString& choice = {}) const;
  // Whether the intent is on its way now.
  bool flying(const QString& path, const QJsonObject& inputs, const QString& choice = {}) const;
  // Forgets every intent (the session ended). Tickets still out end quietly.
  void clear();

  static QString keyOf(const QString& path, const QJsonObject& inputs, const QString& choice = {});
  static constexpr int kKept = 64;

 private:
  std::shared_ptr<Book> book_;
};

}  // namespace core
