#pragma once
namespace people {
// Puts the people sheets, a group's details, the profile sheet and the own
// profile's forms into the tab shell.
void install();
// The profile half of install(): the profile sheet and the own profile's forms.
void installProfiles();
}  // namespace people
