#include "people/Install.h"

namespace people {

void installProfiles() {}

}  // namespace people
