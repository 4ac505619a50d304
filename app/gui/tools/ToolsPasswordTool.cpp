// tessaline-tools-password: prints the stored form of a tools password, the
// value a deployment puts in its settings. The password is read from standard
// input (never from the command line, where other users could see it) and is
// shown nowhere. On a terminal it is asked twice, without echo, and both must
// match; from a file a second line, when there is one, must match the first. A
// password shorter than 8 characters is refused.
//
//   tessaline-tools-password [--iterations N] < password.txt
//   tessaline-tools-password                  (asks on the terminal, twice, without echo)

#include "ToolsSecrets.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kMinimumLength = 8;

// One line of standard input; false at its end.
bool readPassword(const char* prompt, std::string* password) {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << std::endl;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = line;
    return read;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int iterations = ToolsSecrets::kDefaultIterations;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args.at(i) == QLatin1String("--iterations") && i + 1 < args.size())
            iterations = args.at(++i).toInt(&ok);
        if (!ok || iterations < 1) {
            std::cerr << "usage: tessaline-tools-password [--iterations N] < password" << std::endl;
            return 64;
        }
    }
    std::string first;
    std::string second;
    readPassword("Tools password: ", &first);
    const QString password = QString::fromUtf8(first.c_str());
    if (password.isEmpty()) {
        std::cerr << "tessaline-tools-password: empty password refused" << std::endl;
        return 1;
    }
    if (password.toUcs4().size() < kMinimumLength) {
        std::cerr << "tessaline-tools-password: password refused, it must have at least " << kMinimumLength
                  << " characters" << std::endl;
        return 1;
    }
    // A typing error on the terminal would lock everyone out of the tools.
    const bool confirmed = readPassword("Tools password again: ", &second);
    if ((confirmed || isatty(STDIN_FILENO)) && second != first) {
        std::cerr << "tessaline-tools-password: the two passwords differ" << std::endl;
        return 1;
    }
    std::cout << ToolsSecrets::hashPassword(password, iterations).toStdString() << std::endl;
    return 0;
}
