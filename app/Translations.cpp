#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Translations {

namespace {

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
    return qt + ours;
}

}  // namespace Translations
