#pragma once
namespace shell {
struct Registry;
}
namespace people {
// Puts the people sheets, a group's details, the profile sheet and the own
// profile's forms into the tab shell, and the person row into the chat
// list's people search.
void install(shell::Registry& r);
// The profile half of install(): the profile sheet and the own profile's forms.
void installProfiles(shell::Registry& r);
}  // namespace people
