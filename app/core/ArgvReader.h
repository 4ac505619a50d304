#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The program's own command-line parser. Options are matched as prefixes of the
// arguments, first registered first, so the legacy "/X" forms and the drive-letter
// rewrite ("I:/" reads as "/I") keep working exactly as the office software expects.
class ArgvReader {
public:
    struct Parameter {
        QString name;
        QString help;
        QString value;
        bool defined = false;
    };

    ArgvReader(const QString& name, const QString& description);
    ArgvReader(const ArgvReader&) = delete;
    ArgvReader& operator=(const ArgvReader&) = delete;

    int addOption(const QString& name, const QString& help);

    void apply(int argc, const char* const* argv, QStringList* optional = nullptr);
    void apply(const QStringList& arguments, QStringList* optional = nullptr);

    bool isOptionDefined(int index) const;
    QString getOptionValue(int index) const;
    int errorCode() const { return m_errorCode; }

    // The usage text, UTF-8, one "\n" after each line.
    QByteArray helpText() const;
    void printHelp() const;

private:
    int findOption(const QString& argument) const;
    void startApply();

    QString m_name;
    QString m_description;
    QVector<Parameter> m_parameters;
    int m_errorCode = 0;
};
