#pragma once
// AppVm: the one application view model. It owns the session (sign-in, boot,
// sign-out), the polling loop, the chat list, the state of every conversation
// and every message, upload, profile, group and subscription action. It is an
// observable store on the main thread; screens read its published properties
// and call its methods.
//
// Wiring, in the application entry:
//   platform::IniSettings settings;                       // ~/.config/kelvo/kelvo.ini
//   platform::TokenVault vault(platform::systemSecretStore());
//   core::Prefs prefs(settings, vault);
//   core::Net net;                                        // the service's hosts
//   core::AppVm vm(prefs, net);  vm.hooks = {...};
//   shell::Notif::Presenter notif(*sink);                 // shows the feed's items
//   shell::Scene scene(vm, notif);                        // reads the feed when hidden
//   co_await vm.start();                                  // keychain read, then init()
//
// Sessions have an epoch: dropSession() raises it, and every task compares the
// epoch it started in after each await, so a late reply of an old session
// never writes into the signed-out state or into the next account.
#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "async/Task.h"
#include "core/ConvState.h"
#include "core/Intent.h"
#include "core/ListSnapshot.h"
#include "core/Json.h"
#include "core/Models.h"
#include "core/Net.h"
#include "core/Prefs.h"

namespace core {

// One prepared upload: the file's bytes and MIME type, its size in pixels and
// its length in whole seconds.
struct Outgoing {
  QByteArray data;
  QString mime;
  qint64 w = 0;
  qint64 h = 0;
  qint64 dur = 0;
};

// Thrown inside the view model's tasks when a reply belongs to a session that
// has ended (or the view model is gone). It is a cancellation: every handler
// lets it pass quietly.
struct StaleSession : async::Cancelled {
  const char* what() const noexcept override { return "stale session"; }
};

// What came of a request sent once (AppVm::callOnce).
struct Once {
  std::optional<Rec> rec;  // the answer, when one came and it was no refusal
  bool lost = false;       // the answer was lost: the request may have gone through
  bool through = false;    // lost, and what the screen reloaded shows it went through
  bool busy = false;       // the same request is still on its way: nothing was sent
  // The service itself answered that what the request names is not there
  // (its own 404, never a gateway's page): for a delete, that is done.
  bool missing = false;
  bool ok() const { return rec.has_value() || through; }
};

// Calls the view model makes into parts of the program that are not its own.
// Each starts as doing nothing; the application installs the real ones.
struct AppVmHooks {
  std::function<void()> requestNotifyAuth;  // ask for permission to notify
  std::function<void()> clearImageCache;    // after the own photo changed
};

class AppVm : public async::Store {
 public:
  // `net` is the app's client of the service; it outlives the view model.
  AppVm(Prefs& prefs, Net& net);
  ~AppVm() override;

  // The stored values and secrets the app was started with.
  Prefs& prefs() const { return prefs_; }
  // The client every request of this session goes through (screens that
  // speak to the service themselves use it too).
  Net& net() const { return net_; }

  // ---- published state
  async::Published<bool> authed{this, false};
  async::Published<bool> intro{this, false};
  async::Published<QSet<QString>> hintsSeen{this};
  async::Published<bool> booting{this, true};
  // Whether it is known yet if a session is stored: false from start()
  // until the keychain answered, so the sign-in screen never shows before a
  // stored session takes over.
  async::Published<bool> sessionKnown{this, true};
  async::Published<std::optional<Me>> me{this};
  async::Published<QList<DmThread>> threads{this};
  async::Published<QList<Grp>> groups{this};
  async::Published<QList<Person>> people{this};
  // Why the last load of `people` failed (empty once one came): the pickers
  // built on the list say so rather than show nobody.
  async::Published<QString> peopleFailed{this};
  // Set when a list of the chat list came but could not be read (the chats
  // shown stay); empty once both lists are read again. The list says so
  // over the chats it keeps, rather than lose them without a word.
  async::Published<QString> threadsFailed{this};
  async::Published<bool> offline{this, false};
  async::Published<int> tab{this, 0};
  async::Published<bool> marketOpen{this, false};
  async::Published<std::optional<QString>> openChannel{this};
  async::Published<std::optional<Conv>> cur{this};
  async::Published<std::optional<Profile>> profile{this};
  async::Published<std::optional<QString>> profilePub{this};
  async::Published<std::optional<QString>> toast{this};
  async::Published<QString> loginStatus{this};
  async::Published<bool> loginBusy{this, false};
  async::Published<int> uploading{this, 0};
  async::Published<QSet<QString>> pins{this};
  async::Published<QSet<QString>> mutes{this};
  async::Published<qint64> seenG{this, 0};
  async::Published<QSet<qint64>> played{this};

  // ---- plain fields
  const std::shared_ptr<ConvState> general;
  std::map<QString, std::shared_ptr<ConvState>> convs;
  bool visible = false;
  qint64 tick = 0;
  std::optional<QString> pendingHash;
  qint64 pendSeq = 0;
  std::optional<qint64> typAt;  // monotonic ms of the last typing notice; absent: never

  AppVmHooks hooks;
  // The request ids of what the user means to do once (core/Intent.h);
  // forgotten when the session ends.
  Intents intents;

  // ---- session, sign-in and start-up
  // Reads the stored values and, with a token, starts the boot task. The
  // token must have been read from the keychain (Prefs::loadSecrets) first.
  void init();
  // The application entry's start: the kept list of the session that signed
  // in last at once (requests held meanwhile), loadSecrets, then init.
  async::Task<void> start();
  // Keeps the account's last chat list in the file at `path` (see
  // core/ListSnapshot.h): start() shows it before the keychain answers (and
  // init() takes it back unless the stored session kept it), init() shows it
  // while the boot runs, and it follows the list while the session lasts.
  // Call before start() or init(); without it nothing is kept.
  void useSnapshot(const QString& path);
  ListSnapshot* snapshot() const { return snap_.get(); }
  async::Task<std::optional<Rec>> call(QString path, std::optional<QJsonObject> body = std::nullopt,
                                       std::function<void(const QString&)> fail = nullptr);
  // As call(), for a long list: the answer is read on a pool thread and
  // `make` turns it into the list's rows there (see Net::callMade).
  async::Task<std::optional<Rec>> callMade(QString path, Net::Made make,
                                           std::function<void(const QString&)> fail = nullptr);
  // As callMade(), for a list asked for again and again that is mostly
  // small (a poll): a small answer is made here and now, a large one on the
  // pool (see Net::callMadeIfLarge).
  async::Task<std::optional<Rec>> callMadeIfLarge(QString path, Net::Made make,
                                                  std::function<void(const QString&)> fail = nullptr);
  // A request that creates something or moves money or ownership: `body`
  // goes out with the intent's request id (see core/Intent.h), and nothing
  // is sent while the same request is on its way. Refusals and failures go
  // to `fail` (a toast without it), as with call(). When the answer is lost,
  // `reload` (if given) brings the screen up to date first and says whether
  // that shows the request went through; unless it does, `fail` then hears
  // lostAnswerText(). The intent ends on an answer or when `reload` saw it
  // through; otherwise its id stays for the user's next try. A request that
  // is one choice among several for the same thing names it in `slot` (see
  // core/Intent.h): an earlier choice's kept id is not brought back. A
  // choice whose body is the same either way (the service flips what it
  // holds) names what the user chose in `choice`, which is not sent.
  async::Task<Once> callOnce(QString path, QJsonObject body, std::function<void(const QString&)> fail = nullptr,
                             std::function<async::Task<bool>()> reload = nullptr, QString slot = {},
                             QString choice = {});
  // A `reload` for callOnce where nothing the screen can load shows whether
  // the request went through (a report): the same request once more, with
  // the id kept for it. The service answers an id it has served with its
  // first result and acts at most once, so this settles it either way when
  // an answer comes; `answer` (if given) gets that answer.
  std::function<async::Task<bool>()> askAgain(QString path, QJsonObject body,
                                              std::function<void(const Rec&)> answer = nullptr, QString choice = {});
  // A delete sent once (see callOnce): true once the thing is gone. That is
  // when the service answered; when, after a lost answer, `gone` (which
  // reads back what the screen shows) finds it no longer there; and when the
  // service itself says there is no such thing, as it does for a second try
  // of a delete it no longer remembers serving. Every other failure goes to
  // `fail` (a toast without it), lostAnswerText() when it cannot be told.
  // False, saying nothing, while the same delete is still on its way.
  async::Task<bool> removeOnce(QString path, QJsonObject body, std::function<async::Task<bool>()> gone,
                               std::function<void(const QString&)> fail = nullptr);
  // A raw upload that creates something (a track, a cover), sent once: the
  // request id rides in the query ("rid"), kept for the same path and bytes
  // across the user's retries, so a retry after a lost answer never creates
  // twice. An answer with "error" (its text, else `fallback`), a refusal (its
  // message) and any other failure (`fallback`) go to `fail` and give an
  // empty Once. A lost answer is settled as with callOnce: `reload` first,
  // then `fail` hears lostAnswerText() unless that showed it went through.
  // `progress` hears the bytes sent of the total as they go (see Net::upload).
  // A picture that stands for something (an own photo, a cover) names it in
  // `slot`: once a lost answer was settled as gone through, the same picture
  // picked again keeps its id, and so stays one upload, until another
  // picture is sent there.
  async::Task<Once> uploadOnce(QString path, QByteArray data, QString mime, QString fallback,
                               std::function<void(const QString&)> fail,
                               std::function<async::Task<bool>()> reload = nullptr, Progress progress = nullptr,
                               QString slot = {});
  void say(const QString& text);
  void startLogin(const QString& via, std::function<void(const QUrl&)> open);
  void logout();
  void dropSession();
  async::Task<void> loadMe();
  void reloadMe();
  void seeHint(const QString& key);
  void boot();
  quint64 epoch() const;

  // ---- polling loop and chat list
  void startLoop();
  bool loopRunning() const;
  async::Task<void> pollConv(Conv c);
  async::Task<void> peekGeneral();
  async::Task<void> loadThreads();
  // loadThreads as a task of the store (another try of the chat list).
  void reloadThreads();
  async::Task<void> loadPeople();
  void onVisible(bool on);
  int generalUnread() const;
  void markSeenG();
  void togglePin(const QString& key);
  void toggleMute(const QString& key);

  // ---- conversations and deep links
  std::shared_ptr<ConvState> st(const Conv& c);
  void open(const Conv& c);
  void close();
  void deeplink(const QString& link);
  void openHash(const QString& link);

  // ---- sending and message actions
  // A failed send hands its text to `fail`; without `fail` the text goes back
  // to its own conversation's draft (ConvState::draft), whether or not that
  // conversation is on screen. When the answer was lost on its way back, the
  // text waits for a poll of the conversation: an own message with that text
  // that arrived after the send began means it was sent after all.
  void send(const QString& text, qint64 reply, std::function<void()> done,
            std::function<void(const QString&)> fail);
  void applySent(const Conv& c, const Rec& answer);
  void act(std::function<async::Task<void>()> op);
  void sendSticker(const QString& name);
  void edit(qint64 id, const QString& text, std::function<void()> done);
  void delete_(qint64 id);
  void react(qint64 id, const QString& r);
  async::Task<std::optional<QString>> pressKb(Msg m, int row, int col);
  void typing();
  void pinGeneral(qint64 id);
  void forward(const Conv& src, qint64 mid, const Conv& to, std::function<void()> done);
  void markPlayed(const Msg& m);
  bool unplayed(const Msg& m) const;

  // ---- uploads
  void sendMedia(QList<Outgoing> items, const QString& cap);
  // Into the conversation the items were picked in: preparing them takes a
  // while, and the user may have opened another conversation meanwhile.
  void sendMedia(QList<Outgoing> items, const QString& cap, const Conv& to);
  void sendVoice(QByteArray data, qint64 dur, const QString& peaks);
  void sendCircle(QByteArray data, qint64 dur);
  async::Task<void> uploadChannel(QString ch, qint64 post, QList<Outgoing> items);
  async::Task<Rec> uploadRetry(QString path, QByteArray data, QString mime);
  static QString convQ(const Conv& c);

  // ---- people and profiles
  void openProfile(const QString& key);
  void refreshProfile();
  void openMention(const QString& text);
  void saveProfile(const QString& nick, const QString& about, std::function<void()> done);
  void setShift(bool on);
  void setHandle(const QString& handle, std::function<void(std::optional<QString>)> done);
  async::Task<std::pair<bool, QString>> handleCheck(QString handle);
  void uploadAvatar(QByteArray jpeg);
  void deleteAvatar();
  // Blocks or unblocks once; `done` after it went through. A lost answer is
  // settled by `reload`, by default the block list the service holds.
  void blockUser(const QString& key, bool on, std::function<void()> done,
                 std::function<async::Task<bool>()> reload = nullptr);
  // Any failure gives an empty list; `fail` (if given) hears why, as from
  // call(), so that a screen can tell a failed search from nobody found (a
  // session that ended and a cancelled search tell nothing).
  async::Task<QList<Person>> searchPeople(QString text, int lim, std::function<void(const QString&)> fail = nullptr);

  // ---- groups
  // Creates a group once (see callOnce): `done` gets its id once it exists,
  // also when the answer was lost and the reloaded list shows the new group;
  // `after` runs when the attempt is over, whatever came of it. A second
  // call while the same group is on its way sends nothing.
  void createGroup(const QString& name, const QStringList& keys, std::function<void(const QString&)> done,
                   std::function<void()> after = nullptr);
  void groupAct(const QString& id, const QString& act, QJsonObject extra = {}, std::function<void()> done = nullptr);
  void groupBot(const QString& id, const QString& act, const QString& bot, std::function<void()> done = nullptr);

  // ---- subscription
  // Sends a payment screenshot for the plan or pack in `query` once (the
  // same picture for the same choice carries one request id) and says what
  // came of it. After a lost answer `reload` brings the page up to date and
  // says whether that shows the screenshot arrived.
  async::Task<Once> veltoPay(QByteArray jpeg, QString query, std::function<async::Task<bool>()> reload = nullptr);
  void veltoSaveNick(const QString& c, const QString& c2, const QString& stl, bool glow, const QString& ic);

  // Every task the view model started and that still runs (tests use it).
  std::size_t tasksRunning() const { return tasks_.size(); }

 private:
  friend struct AppVmAccess;

  // Shared with every task, so a task that resumes after the view model is
  // gone (or after a sign-out) can tell without touching it.
  struct Life {
    bool dead = false;
    quint64 epoch = 0;
  };
  class Guard {
   public:
    Guard() = default;
    explicit Guard(std::shared_ptr<Life> l) : l_(std::move(l)), ep_(l_->epoch) {}
    bool alive() const { return l_ && !l_->dead; }
    bool ok() const { return alive() && l_->epoch == ep_; }
    // Throws StaleSession unless ok().
    void check() const;

   private:
    std::shared_ptr<Life> l_;
    quint64 ep_ = 0;
  };
  // What a request sent once does after its answer was lost: reload what
  // the screen shows, then end the intent if that shows it went through, or
  // tell the user it may have.
  // `keep`: a settled intent keeps its id (a picture of a slot).
  async::Task<Once> afterLost(Guard g, Intents::Ticket ticket, std::function<async::Task<bool>()> reload,
                              std::function<void(const QString&)> tell, bool keep);
  // The one way a request made once goes out and comes back (callOnce,
  // uploadOnce): an answer with an "error" text (for uploads, any "error",
  // an empty one told as `fallback`; for calls, as with call(), an empty one
  // is no error), a refusal (its message) and any other failure (`fallback`)
  // go to `tell`; a lost answer is settled by afterLost.
  async::Task<Once> sendOnce(Guard g, Intents::Ticket ticket, std::function<async::Task<Rec>()> send,
                             std::function<void(const QString&)> tell, QString fallback,
                             std::function<async::Task<bool>()> reload, bool emptyErrorFails, bool keepSettled = false);
  Guard guard() const { return Guard(life_); }

  // The client's call / upload that drop replies and failures of an older session.
  async::Task<Rec> ask(QString path, std::optional<QJsonObject> body = std::nullopt);
  async::Task<Rec> askUpload(QString path, QByteArray data, QString mime, Progress progress = nullptr);
  // ask() for a poll that may bring a long list: a large answer is read and
  // made on the pool (see Net::callMadeIfLarge).
  async::Task<Rec> askMade(QString path, Net::Made make);
  async::Task<Rec> guarded(async::Task<Rec> request);
  // What call() and callMade() make of a request: an answer with an "error"
  // text and any failure go to `fail` (a toast without it) as nothing.
  async::Task<std::optional<Rec>> answered(async::Task<Rec> request, std::function<void(const QString&)> fail);

  // Starts fn() as a task owned by the view model (cancelled when it dies).
  async::Token run(std::function<async::Task<void>()> fn);

  // What a failure says to the user: the service's text, else
  // "Не получилось"; nothing for an ended session or a cancellation.
  static QString failureText(std::exception_ptr e);
  // Failure reactions of the action runner; returns normally.
  void report(std::exception_ptr e);

  async::Task<void> bootTask();
  async::Task<void> loginTask(QString via, std::function<void(const QUrl&)> open);
  async::Task<void> loopTask();
  async::Task<void> round();
  // One poll of a private or group conversation (pollConv's body).
  async::Task<void> pollThread(Conv c);
  async::Task<void> sendTask(Conv c, std::shared_ptr<ConvState> s, QString text, qint64 reply, qint64 tmp,
                             std::function<void(const QString&)> fail);
  // After a lost answer: polls the conversation until a poll gets through
  // (a few tries) and tells whether an own message with this text newer than
  // `after` is there; nothing when no poll got through. Throws AuthError.
  async::Task<std::optional<bool>> sentMeanwhile(Conv c, std::shared_ptr<ConvState> s, QString text, qint64 after);
  // Keeps returned text for the account that typed it: in the
  // conversation's draft while that session lasts, else until that account
  // signs in again.
  void giveBack(const Conv& c, const QString& owner, quint64 epoch, const QString& text);
  // Moves the drafts kept for the signed-in account into its conversations.
  void restoreDrafts();
  async::Task<void> uploadConv(Conv c, QString path, QByteArray data, QString mime, QString fallback);
  void removePending(const std::shared_ptr<ConvState>& s, qint64 tmp);
  static QString actPath(const Conv& c);

  Prefs& prefs_;
  Net& net_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
  quint64 toastSeq_ = 0;  // the newest say(): only its timer clears the toast
  std::map<quint64, async::Token> tasks_;
  quint64 taskSeq_ = 0;
  async::Token loop_;
  async::Token boot_;
  // The last answers kept for the snapshot, and when it was last written.
  void keepSnapshot(bool now);
  std::unique_ptr<ListSnapshot> snap_;
  // The list start() showed before the keychain answered (its data dropped
  // once shown), until init() keeps or takes it back.
  std::optional<ListSnapshot::Kept> early_;
  void showKept(const ListSnapshot::Data& d);
  std::optional<Rec> snapMe_, snapDm_, snapGrp_;
  bool snapDirty_ = false;
  // The digests of the last answers that came as text and made the chat
  // lists: an answer that comes again as it was is not made again. Any
  // other change of a list forgets its digest.
  QByteArray dmDigest_, grpDigest_;
  async::Subscription dmSub_ = threads.onChange.connect([this] { dmDigest_.clear(); });
  async::Subscription grpSub_ = groups.onChange.connect([this] { grpDigest_.clear(); });
  void forgetListsMade();
  std::optional<qint64> snapAt_;
  // Returned texts of accounts that are signed out, by account key: never
  // shown to another account, handed back after that account's next sign-in.
  std::map<QString, std::map<Conv, QString>> kept_;
};

// A non-empty "error" text of a reply: the operations that must not take a
// refused request for success throw it as an ApiError (code 0 when the
// server sent it with a success status).
void throwIfError(const Rec& r);

// The poll cursor after a poll from `asked` came back with `answered`, while
// `held` is the cursor now (see AppVmLoop.cpp).
qint64 nextCursor(qint64 held, qint64 asked, qint64 answered);

// Percent-decoding of a deep-link part; absent when it is not valid.
std::optional<QString> pctDecode(const QString& s);

}  // namespace core
