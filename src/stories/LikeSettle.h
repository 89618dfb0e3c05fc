#pragma once
// A like sent once per intent, and settled by what the service holds.
//
// The mark changes at once on the tap; the request carries a request id kept
// while the same choice is retried (the liked thing is its slot: the other
// choice is another intent). When its answer is lost, the item is read again
// and the mark shows what the service holds before the user is offered
// another try: a mark put back blindly could make the next tap flip the
// service the other way than the user sees.
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "stories/VorraModels.h"

namespace core {
class AppVm;
}

namespace stories {

// What the service holds of a like: the viewer's mark and, where it tells
// one, the count.
struct LikeHeld {
  bool liked = false;
  std::optional<qint64> likes;
};

// Reads the item again: what the service holds, or nothing when it could
// not be read.
using LikeRead = std::function<async::Task<std::optional<LikeHeld>>()>;

// One tap on a like.
struct LikeSend {
  QString path;
  QJsonObject body;     // what goes out for this tap
  QString slot;         // the thing liked
  bool wanted = false;  // the mark the tap asks for
  LikeRead read;        // after a lost answer; none: it stays unsettled
  // What a taken answer tells of the like, if anything.
  std::function<std::optional<LikeHeld>(const core::Rec&)> answer;
  // Refusals and the lost-answer text; none: a toast.
  std::function<void(const QString&)> fail;
  // For a like whose body is the same both ways (the service flips the
  // mark): likeChoice(wanted), so that taking the like back is an intent of
  // its own rather than a retry of the like. Empty where the bodies differ.
  QString choice = {};
};

// The choice of a like whose body is the same both ways: "on" or "off".
QString likeChoice(bool wanted);

struct LikeSent {
  bool busy = false;   // the same like was on its way: nothing was sent
  bool taken = false;  // the service holds what the tap asked for
  bool lost = false;   // its answer was lost
  // What the service holds, when its answer or the item read again told it.
  std::optional<LikeHeld> held;
  // The mark to show, `was` being the mark before the tap: the service's
  // when known, the tap's when taken, else the mark before it.
  bool mark(bool was) const { return held ? held->liked : taken ? !was : was; }
  // The same for a mark with a count, from the one shown now (the tap's,
  // on whatever count it has now): the service's mark and count when known,
  // the tap undone when it did not go through.
  LikeMark settled(LikeMark shown, bool was) const;
};

async::Task<LikeSent> sendLike(core::AppVm& vm, LikeSend s);

// A LikeRead that asks `path` quietly and finds the like in its answer.
LikeRead readLike(core::AppVm& vm, QString path, std::function<std::optional<LikeHeld>(const core::Rec&)> find);

// In an answer with a list of "items" (short videos, their comments): the
// item whose "id" is `id`, its "me" and "lk".
std::optional<LikeHeld> likeInItems(const core::Rec& doc, qint64 id);

// Whether a like of `path` is on its way, either choice: one at a time, so
// the service's answers come in the order of the taps.
bool likeFlying(core::AppVm& vm, const QString& path, const QJsonObject& like, const QJsonObject& unlike);
// The same for a like whose body is the same both ways.
bool likeFlying(core::AppVm& vm, const QString& path, const QJsonObject& flip);

}  // namespace stories
