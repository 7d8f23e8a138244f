// What the search of one document came to.
#pragma once

namespace quelvano {

// soInterrupted: the run's interrupt ended the document's search before it
// was decided; it is neither found nor listed.
enum class TSearchOutcome { soFound, soNotFound, soFailed, soUnsupported, soInterrupted };

}  // namespace quelvano
