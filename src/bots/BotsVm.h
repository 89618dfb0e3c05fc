#pragma once
// The bots the signed-in user owns: one bot as the server describes it
// (BotItem), the store the bots screens share (BotsVm) and the small rules
// they rest on: the bot photo's squaring, the typed command list turned into
// records, the documentation address.
//
// Every change of a bot is answered with the user's whole bots document,
// which the store takes over in place of its list; the screens draw only
// from the store.
//
// A bot's token is a secret: nothing here prints, logs or formats it for
// debugging; it leaves the store only for the details screen's reveal and
// its clipboard copies.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

#include "async/Store.h"
#include "async/Task.h"
#include "core/Json.h"

namespace core {
class AppVm;
}

namespace bots {

struct BotItem {
  QString id, pub, username, name, about, avatar, token, webhook;
  QString cmds;  // one command a line: the command, " - ", its description
  qint64 pending = 0;  // updates waiting in the bot's queue
  qint64 msgs = 0;     // messages the bot has received

  static BotItem parse(const core::Rec& r);
  friend bool operator==(const BotItem&, const BotItem&) = default;
};

// What came of a creation: the new bot's id, or the text to show under the
// form. Both empty when the session ended meanwhile.
struct Created {
  QString id, error;
};

class BotsVm : public async::Store {
 public:
  BotsVm() = default;

  async::Published<QList<BotItem>> items{this};
  async::Published<qint64> left{this, 3};
  async::Published<qint64> max{this, 3};
  async::Published<QString> base{this};  // the bots' API address, before the token
  async::Published<QString> docs{this};  // the API documentation page
  async::Published<bool> loaded{this, false};
  // A creation, an action or a photo upload is on its way. It stays true
  // until the last of several overlapping requests is over.
  async::Published<bool> busy{this, false};

  const BotItem* find(const QString& id) const;

  // Takes over a bots document: the list always, the limits and addresses
  // only when the document names them.
  void apply(const core::Rec& doc);

  // Fetches the bots document and takes it over. Failures go to `fail` (a
  // toast without it); says whether a document came.
  async::Task<bool> load(core::AppVm& vm, std::function<void(const QString&)> fail = nullptr);

  // One of the bot actions (the form's save, a new token, the photo's
  // removal): a POST of `body` sent once (AppVm::callOnce). After a lost
  // answer the list is reloaded, and `through` reads the store to say
  // whether it shows the action done. A refusal, or a lost answer the list
  // does not settle, is the view model's toast. True when it is done (the
  // answer taken over, or the list reloaded).
  async::Task<bool> act(core::AppVm& vm, QString path, QJsonObject body, std::function<bool()> through);

  // Creates a bot from the form's body ("name", "username", "about",
  // "cmds"). It carries a request id kept across the user's tries; after a
  // lost answer the list is reloaded, and a bot of that username found
  // there is the one just made.
  async::Task<Created> create(core::AppVm& vm, QJsonObject body);

  // Uploads a new photo (square JPEG) of the bot `id` once (the same
  // picture again carries the same request id) and takes over the answer;
  // failures are toasts. After a lost answer the list is reloaded, and a
  // photo of the bot that changed meanwhile is this one.
  async::Task<void> avatar(core::AppVm& vm, QString id, QByteArray jpg);

  // Deletes the bot `id` once; true when it is gone. After a lost answer the
  // list is reloaded and the bot missing from it is deleted; after a refusal
  // too (a repeated delete answered "not found" means an earlier try went
  // through), so the bot is gone whenever the list no longer has it.
  async::Task<bool> remove(core::AppVm& vm, QString id);

  // The photo upload's path, the id percent-encoded.
  static QString avatarPath(const QString& id);

 private:
  void begin();
  void end();
  int running_ = 0;
};

// A picked picture as the square JPEG a bot's photo is uploaded as: the
// centred square, at most 512 pixels a side (never enlarged), opaque,
// quality 86. Nothing when the bytes are no usable picture.
std::optional<QByteArray> botSquareJpeg(const QByteArray& data);

// The typed command list as the records the server takes: one {"c","d"} a
// line, the command without its leading "/", the description after the
// first space, hyphen, dash or colon.
QJsonArray parseCmds(const QString& text);

// The documentation page to link to: `docs`, or the service's web address
// followed by "/botapi/docs" when it is empty. Only a valid http(s) address
// is ever opened; anything else gives nothing (and no link is shown).
std::optional<QUrl> docsUrl(const QString& docs, const QString& web);

// The token as the details screen shows it while hidden: 28 bullets, whatever
// its length.
QString maskedToken();

}  // namespace bots
