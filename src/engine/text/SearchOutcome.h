// What the search of one document came to.
#pragma once

#include <string>

namespace quelvano {

// soInterrupted: the run's interrupt ended the document's search before it
// was decided; it is neither found nor listed.
enum class TSearchOutcome { soFound, soNotFound, soFailed, soUnsupported, soInterrupted };

// soFailed, with why in failureReason when it is given.
inline TSearchOutcome Failed(std::string* failureReason, std::string why) {
    if (failureReason != nullptr) {
        *failureReason = std::move(why);
    }
    return TSearchOutcome::soFailed;
}

}  // namespace quelvano
