#pragma once
// What the screen-load tables ask of the stand-in besides the screens
// themselves: a document as the app would read it, a channel of its world,
// and a short video that has comments.
#include "core/AppVm.h"
#include "standin/ScreenFixture.h"
#include "standin/Troubles.h"
#include "stories/VorraModels.h"

namespace standin::testing {

class DocLoadTest : public LoadTest {
 protected:
  // A document of the service, asked for as the app does.
  core::Rec get(const QString& path) {
    core::Rec out;
    auto t = async::spawn([&]() -> async::Task<void> {
      auto c = vm->call(path);
      std::optional<core::Rec> r = co_await c;
      if (r) out = *r;
    });
    EXPECT_TRUE(spin([&] { return t.done(); }));
    return out;
  }
  standin::ChData& chan(const char* id) { return *svc->state().chan(QString::fromLatin1(id)); }
  // The first short video of the feed with comments: its id, its author's
  // key and the text of its first comment.
  struct Video {
    qint64 id = 0;
    QString author, comment;
  };
  Video commented() {
    for (const auto& v : get(stories::VorraPath::feed("")).arr(u"items")) {
      if (v.int_(u"cm") < 1) continue;
      const auto cms = get(stories::VorraPath::comments(v.int_(u"id"))).arr(u"items");
      if (!cms.isEmpty())
        return {v.int_(u"id"), v.obj(u"au").value_or(core::Rec()).str(u"pub"), cms.front().str(u"text")};
    }
    ADD_FAILURE() << "no short video with comments in the stand-in's first page";
    return {};
  }
};

}  // namespace standin::testing
