// tessaline-tools-password: prints the stored form of a tools password, the
// value a deployment puts in its settings. The password is read from standard
// input (never from the command line, where other users could see it) and is
// shown nowhere.
//
//   tessaline-tools-password [--iterations N] < password.txt
//   tessaline-tools-password                  (asks on the terminal, without echo)

#include "ToolsSecrets.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

std::string readPassword() {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << "Tools password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << std::endl;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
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
    const QString password = QString::fromUtf8(readPassword().c_str());
    if (password.isEmpty()) {
        std::cerr << "tessaline-tools-password: empty password refused" << std::endl;
        return 1;
    }
    std::cout << ToolsSecrets::hashPassword(password, iterations).toStdString() << std::endl;
    return 0;
}
