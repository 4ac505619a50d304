#include "QtCatalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QString QtCatalogue::folder() {
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

bool QtCatalogue::load(const QLocale& locale) {
    // "qtbase" holds the widgets' texts; the other modules the program uses show none.
    return m_translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder());
}

bool QtCatalogue::install() {
    return load() && QCoreApplication::installTranslator(&m_translator);
}
