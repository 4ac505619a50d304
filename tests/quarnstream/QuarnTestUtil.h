#pragma once

// Helpers shared by the quarnstream tests: wide texts to QString and back,
// capture of the console diagnostics, line buffers from column/text pairs.

#include "QE.h"
#include "QuarnLine.h"

#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace qtest {

inline QString q(const std::wstring& text) {
    QString out;
    for (wchar_t c : text)
        out.append(QChar(static_cast<ushort>(c)));
    return out;
}

inline std::wstring w(const QString& text) {
    std::wstring out;
    for (QChar c : text)
        out.push_back(static_cast<wchar_t>(c.unicode()));
    return out;
}

// Catches what the library writes on standard output while alive.
class ConsoleCapture {
public:
    ConsoleCapture() : m_old(std::cout.rdbuf(m_buffer.rdbuf())) {}
    ~ConsoleCapture() { std::cout.rdbuf(m_old); }
    QString text() const { return QString::fromStdString(m_buffer.str()); }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_old;
};

// A 514-character line of blanks ending CR LF, with texts put at 1-based columns.
inline QuarnLine::quarnLine_t makeLine(std::initializer_list<std::pair<int, QString>> fields) {
    QuarnLine::quarnLine_t line;
    for (unsigned int i = 0; i < QuarnLine::LENGTH; ++i)
        line.line[i] = L' ';
    line.line[512] = L'\r';
    line.line[513] = L'\n';
    for (const auto& field : fields)
        for (int k = 0; k < field.second.size(); ++k)
            line.line[field.first - 1 + k] = static_cast<wchar_t>(field.second.at(k).unicode());
    return line;
}

inline QString columns(const QuarnLine::quarnLine_t& line, int column, int width) {
    QString out;
    for (int k = 0; k < width; ++k)
        out.append(QChar(static_cast<ushort>(line.line[column - 1 + k])));
    return out;
}

using ErrorList = QVector<QPair<int, int>>;

inline ErrorList errors(const QE::FieldErrors& list) {
    ErrorList out;
    for (const auto& e : list)
        out.append(qMakePair(static_cast<int>(e.column), static_cast<int>(e.code)));
    return out;
}

} // namespace qtest

Q_DECLARE_METATYPE(qtest::ErrorList)
