#pragma once
// The tabs of the main shell, by the number AppVm::tab holds. The numbers
// are the tabs' lasting names (hints seen and tests refer to them), not
// their order on the bar.
namespace core::tabs {

inline constexpr int chats = 0;
inline constexpr int market = 1;  // no page of its own: the market's hint
inline constexpr int settings = 2;
inline constexpr int channels = 3;
inline constexpr int music = 4;
inline constexpr int vorra = 5;

}  // namespace core::tabs
