/*
 * Parses command-line arguments against options registered with addOption, whose returned index is
 * the handle later passed to isOptionDefined and getOptionValue. Each apply resets every option's
 * defined flag and the error code, then matches each argument by prefix against the option names
 * in registration order. A matched option takes its value after "=" (or, for argv, from a later
 * argument), and arguments that match no option go to the optional list. helpText builds the usage
 * text, and printHelp writes it to stdout.
 */
#include "ArgvReader.h"

#include <cstdio>

ArgvReader::ArgvReader(const QString& name, const QString& description) : m_name(name), m_description(description) {}

int ArgvReader::addOption(const QString& name, const QString& help) {
    Parameter parameter;
    parameter.name = name;
    parameter.help = help;
    m_parameters.append(parameter);
    // The index is the option's position, and the first match wins in findOption: if "/I" is
    // registered before "/IN", then "/IN=x" sets "/I" with value "x".
    return m_parameters.size() - 1;
}

void ArgvReader::startApply() {
    m_errorCode = 0;
    for (Parameter& parameter : m_parameters)
        parameter.defined = false;
}

// Case-sensitive prefix match, so the option name may be followed by "=value" in the same
// argument.
int ArgvReader::findOption(const QString& argument) const {
    for (int i = 0; i < m_parameters.size(); ++i) {
        if (argument.startsWith(m_parameters[i].name, Qt::CaseSensitive))
            return i;
    }
    return -1;
}

void ArgvReader::apply(int argc, const char* const* argv, QStringList* optional) {
    startApply();
    int awaiting = -1;
    for (int i = 0; i < argc; ++i) {
        QString argument = QString::fromUtf8(argv[i]);
        // A drive letter given where a slash option was meant ("I:/" for "/I").
        if (argument.size() == 3 && argument.endsWith(QLatin1String(":/")))
            argument = QLatin1Char('/') + argument.at(0);

        const int index = findOption(argument);
        if (index >= 0) {
            Parameter& parameter = m_parameters[index];
            parameter.defined = true;
            // For "/O=a" the value is "a", and "/O=" gives an empty value. "/O" alone waits for
            // the next argument, while "/O=a=b" splits into three parts and sets error code 1.
            const QStringList parts = argument.split(QLatin1Char('='), Qt::KeepEmptyParts);
            if (parts.size() == 2)
                parameter.value = parts.at(1);
            else if (parts.size() == 1)
                awaiting = index;
            else
                m_errorCode = 1;
            continue;
        }
        // The awaited value is still appended to optional below. A matched option in between with
        // "=" leaves the wait in place.
        if (awaiting >= 0) {
            m_parameters[awaiting].value = argument;
            awaiting = -1;
        }
        if (optional)
            optional->append(argument);
    }
}

namespace {
// A lone quote becomes empty, and one pair of matching outer quotes is stripped, so "'a b'"
// becomes "a b". Mismatched quotes, as in "\"a'", stay as they are.
QString unquoted(const QString& value) {
    if (value.size() == 1 && (value == QLatin1String("\"") || value == QLatin1String("'")))
        return QString(QLatin1String(""));
    if (value.size() >= 2) {
        const QChar first = value.front();
        const QChar last = value.back();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && first == last)
            return value.mid(1, value.size() - 2);
    }
    return value;
}
} // namespace

// Each entry carries its own value after "=" or, failing that, after a space: "/O v" gives "v",
// and "/O a b" sets error code 1. Nothing carries over to the next entry.
void ArgvReader::apply(const QStringList& arguments, QStringList* optional) {
    startApply();
    for (const QString& argument : arguments) {
        const int index = findOption(argument);
        if (index < 0) {
            if (optional)
                optional->append(argument);
            continue;
        }
        Parameter& parameter = m_parameters[index];
        parameter.defined = true;
        QStringList parts = argument.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (parts.size() == 1)
            parts = argument.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            parameter.value = unquoted(parts.at(1));
        else if (parts.size() > 2)
            m_errorCode = 1;
    }
}

// Out-of-range indexes, including -1, read as not defined.
bool ArgvReader::isOptionDefined(int index) const {
    if (index < 0 || index >= m_parameters.size())
        return false;
    return m_parameters[index].defined;
}

QString ArgvReader::getOptionValue(int index) const {
    if (index < 0 || index >= m_parameters.size())
        return QString();
    return m_parameters[index].value;
}

QByteArray ArgvReader::helpText() const {
    QByteArray text;
    text += "Utilisation : " + m_name.toUtf8() + " [OPTION]...\n";
    text += m_description.toUtf8() + '\n';
    for (const Parameter& parameter : m_parameters) {
        QByteArray name = parameter.name.toUtf8();
        // Names shorter than 30 characters are padded to that column. Longer names get no padding,
        // so their help text follows directly.
        const int width = parameter.name.size();
        if (width < 30)
            name += QByteArray(30 - width, ' ');
        text += "     " + name + parameter.help.toUtf8() + '\n';
    }
    return text;
}

void ArgvReader::printHelp() const {
    // Narrow UTF-8 only: the console stream is never switched to wide output.
    const QList<QByteArray> lines = helpText().split('\n');
    // Stops before the last piece, which is the empty string after the final "\n".
    for (int i = 0; i + 1 < lines.size(); ++i) {
        std::fwrite(lines[i].constData(), 1, static_cast<size_t>(lines[i].size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
