#include "app/Launch.h"

#include "app/Notifier.h"
#include "core/Log.h"
#include "core/Support.h"
#include "platform/DefaultsStore.h"

#include <algorithm>

namespace kestrova {

bool Launch::run(const std::vector<std::string>& arguments) {
    // Test copies (the support-folder override) and unbundled builds run
    // side by side.
    const bool singleCopy = !Support::testing(s_.env) && s_.identity.bundleId.has_value();
    if (singleCopy && s_.anotherCopyShown && s_.anotherCopyShown()) return false;
    if (s_.listenForShow) s_.listenForShow(s_.showWindow);

    if (s_.notifier) {
        s_.notifier->setup();
        s_.notifier->askPermission();
    }
    if (s_.removeOlderLoginItems) s_.removeOlderLoginItems();

    // The first launch of an installed copy turns the login item on, once.
    if (s_.identity.installed && s_.identity.bundleId && s_.standardDefaults &&
        !s_.standardDefaults->boolean(loginItemOfferedKey).value_or(false)) {
        s_.standardDefaults->set(loginItemOfferedKey, true);
        if (s_.setLoginItem) s_.setLoginItem(true);
    }

    const bool background =
        std::find(arguments.begin(), arguments.end(), backgroundArgument) != arguments.end();
    const int policy = s_.activationPolicy ? s_.activationPolicy() : 1;
    Log::note(std::string("launched, background: ") + (background ? "true" : "false") +
                  ", policy: " + std::to_string(policy),
              s_.env);
    if (s_.start) s_.start(background);
    return true;
}

}  // namespace kestrova
