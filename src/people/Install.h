#pragma once
namespace people {
// Puts the people sheets, a group's details, the profile sheet and the own
// profile's forms into the tab shell, and the person row into the chat
// list's people search.
void install();
// The profile half of install(): the profile sheet and the own profile's forms.
void installProfiles();
}  // namespace people
