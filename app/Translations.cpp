#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace Translations {

namespace {

Q_LOGGING_CATEGORY(lc, "translations")

bool install_one(QObject &owner, const QLocale &locale, const QString &name, const QString &dir)
{
    auto *translator = new QTranslator(&owner);
    if (translator->load(locale, name, QStringLiteral("_"), dir, QStringLiteral(".qm"))
        && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

}  // namespace

int install(QObject &owner, const QLocale &locale, const QString &catalogue_dir)
{
    // Qt's first, so that the program's own texts win where both translate the same text.
    const int qt = install_one(owner, locale, QStringLiteral("qtbase"), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    const int ours = install_one(owner, locale, QStringLiteral("pellicon"), catalogue_dir);
    // English is the program's own language; any other without a catalogue that loads (none
    // there, or one that is not a catalogue) shows English and says so in the log.
    if (!ours && locale.language() != QLocale::English && locale.language() != QLocale::C)
        qCWarning(lc, "No usable catalogue for %s in '%s': the program shows English", qUtf8Printable(locale.name()),
                  qUtf8Printable(catalogue_dir));
    return qt + ours;
}

}  // namespace Translations
