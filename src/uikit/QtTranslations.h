// Qt's own texts (the buttons of its dialogs, the print and file choosers) in
// Italian, like every text of the program, whatever the desktop's language.
#pragma once

namespace quelvano {

// Loads Qt's Italian catalogue into the running application (once); false
// when the installation has none (Debian's qt6-translations-l10n).
bool InstallQtTranslations();

}  // namespace quelvano
