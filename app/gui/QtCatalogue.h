#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// Qt's own catalogue (Debian's "qttranslations5-l10n"), beside the program's:
// the texts Qt draws itself — the standard buttons of message boxes, the file
// dialogue — then speak the session's language too. Without the package, or for
// a language it lacks, Qt's texts stay English and nothing else changes.
class QtCatalogue {
public:
    // Qt's translations folder, where the catalogue is read from.
    static QString folder();
    // Loads the catalogue of `locale`; false when there is none.
    bool load(const QLocale& locale = QLocale());
    // Loads the session's catalogue and hands it to the application; false when there is none.
    bool install();
    QTranslator* translator() { return &m_translator; }

private:
    QTranslator m_translator;
};
