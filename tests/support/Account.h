#pragma once
// The app's client and view model of one account as a test holds them: the
// settings and the keychain in memory, the client pointed by the fixture at
// a transport or a service of its own. Fixtures of every folder extend it;
// those that draw extend Screen beside it.
#include <memory>

#include "core/AppVm.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"

namespace testsupport {

class Account {
 protected:
  // A fresh view model on the same client, settings and keychain.
  void makeVm() {
    vm.reset();
    vm = std::make_unique<core::AppVm>(prefs, net);
  }

  // The test's own client of its transport or service.
  core::Net net;
  platform::MemSettings settings;
  std::shared_ptr<platform::MemSecretStore> secrets = std::make_shared<platform::MemSecretStore>();
  platform::TokenVault vault{secrets};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm = std::make_unique<core::AppVm>(prefs, net);
};

}  // namespace testsupport
