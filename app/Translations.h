// The translation catalogues of the program and of Qt itself for the user's language.
#pragma once

#include <QString>

class QLocale;
class QObject;

namespace Translations {

// Installs Qt's own catalogue (standard buttons, dialogs) and the program's catalogue from
// `catalogue_dir` for `locale`, as children of `owner`; a language without a catalogue
// stays English. Returns how many catalogues were installed.
int install(QObject &owner, const QLocale &locale, const QString &catalogue_dir);

}  // namespace Translations
