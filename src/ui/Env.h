#pragma once
// Identity keys and the environment: values that flow down the tree (font,
// foreground, text options, enabled, the theme, the open-link action, shared
// objects).
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Paint.h"
#include "ui/Theme.h"

namespace ui {

// An explicit identity (.id, ForEach). Integers and texts become text.
struct Key {
  QString s;
  bool set = false;

  Key() = default;
  Key(const QString& v) : s(v), set(true) {}         // NOLINT: implicit on purpose
  Key(const char* v) : s(QString::fromUtf8(v)), set(true) {}  // NOLINT
  template <class I>
    requires std::is_integral_v<I>
  Key(I v) : s(QString::number(v)), set(true) {}  // NOLINT
  friend bool operator==(const Key&, const Key&) = default;
};

// A value compared by ==, type-erased (keys of tasks, onChange values).
struct AnyValue {
  std::shared_ptr<const void> v;
  bool (*eq)(const void*, const void*) = nullptr;

  template <class T>
  static AnyValue of(const T& x) {
    return {std::make_shared<T>(x), [](const void* a, const void* b) {
              return *static_cast<const T*>(a) == *static_cast<const T*>(b);
            }};
  }
  bool same(const AnyValue& o) const { return v && o.v && eq == o.eq && eq(v.get(), o.v.get()); }
};

struct Env {
  Font font = Font::system(17);
  Style foreground = QColor(Qt::white);
  int lineLimit = 0;  // 0: no limit
  double lineSpacing = 0;
  HGuide textAlign = HGuide::Leading;
  double minScale = 1;
  bool enabled = true;
  // Inside a tab the user has left (releasedWhenHidden): views that hold
  // large things only to show them (decoded pictures) may let them go.
  bool hidden = false;
  // The colours the layer's own sheets, alerts, menus, inputs and bars take.
  Theme theme;
  std::function<void(const QUrl&)> openURL;
  // Closes the sheet, cover or alert this view is shown in (nothing outside one).
  std::function<void()> dismiss;
  // The animation that changes made now take (withAnimation, .animation()).
  std::shared_ptr<const struct Animation> animation;
  quint64 animationPass = 0;  // the tree's update in which `animation` was set (it holds for that one only)

  // Shared objects by type (the view model, stores, settings). Not owned:
  // whoever puts an object here keeps it alive while the tree lives.
  std::vector<std::pair<std::type_index, void*>> objects;

  template <class T>
  T* object() const {
    for (auto& [t, p] : objects)
      if (t == std::type_index(typeid(T))) return static_cast<T*>(p);
    return nullptr;
  }
  template <class T>
  void setObject(T* p) {
    for (auto& [t, q] : objects)
      if (t == std::type_index(typeid(T))) {
        q = p;
        return;
      }
    objects.emplace_back(std::type_index(typeid(T)), p);
  }
};

using EnvPtr = std::shared_ptr<const Env>;

}  // namespace ui
